#pragma once

#include "ui/capture/MediaControls.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

class MediaSession;
class QWidget;

// The playback transport: playing a file, pause, rewind, fast-forward, the position readout,
// fullscreen and the window's Esc key. It acts on whatever the session runs, so the camera
// answers to it too (a camera graph is never moved: see MediaSession).
class PlaybackController : public QObject, public MediaControls, public PlaybackButtons
{
    Q_OBJECT

public:
    // The camera's steps that playing a file runs: the stop step and the caption.
    struct CameraSteps {
        std::function<void()> stop;
        std::function<void(const QString&)> caption;
    };

    PlaybackController(MediaSession& session, const MediaControls& controls,
                       const PlaybackButtons& buttons, QWidget* window);

    void setCameraSteps(CameraSteps steps) { m_camera = std::move(steps); }

    // ---- state ----
    QString OpenDialog1InitialDir; // start folder of the open dialog
    QString OpenDialog1FileName;   // last file chosen there

    // ---- handlers ----
    void PlayRecording(const QString& fileName);
    void A_FileExecute();
    void ToolButton5Click(); // pause / resume (btnPause)
    void ToolButton7Click(); // rewind: starts Timer2 (btnPrevious)
    void ToolButton8Click(); // fast forward (SpeedButton3)
    void Timer2Timer();      // one rewind step
    void TimerPlayTimer();
    void A_FullScreenExecute();
    void FormKeyDown(int key);

Q_SIGNALS:
    // One refresh of the readout, by the timer or by a frame (see TimerPlayTimer).
    void readoutTicked();

private:
    void fileFailed();
    void pictureUpdated();
    void readoutTick();

    MediaSession& m_session;
    bool m_captureEnabledBefore = true;
    QString m_file; // the file played last
    QWidget* m_window;
    CameraSteps m_camera;
    QElapsedTimer m_lastPicture; // since the last frame was put up to be painted
    bool m_inTick = false;       // a readout tick is under way
};
