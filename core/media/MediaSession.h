#pragma once

#include "core/media/Devices.h"
#include "core/media/MediaError.h"
#include "core/media/RecordingWatch.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

class DeviceChoice;
class FilterGraph;
class SampleGrabber;

// The program's one media session: the media graph with its grabber, the devices and the
// encoder chosen for the next camera start, the caption, and the rebuild after a failure.
// It speaks the program's terms (start the camera, stop, play a file, pause, rate,
// position, snapshot frame); the windows only edit and drive it. No widgets.
//
// Failures of the framework raise MediaError from the operations that the callers guard;
// a failure that a step keeps to itself is logged (category vidorra.media).
class MediaSession : public QObject
{
    Q_OBJECT

public:
    explicit MediaSession(QObject* parent = nullptr);
    ~MediaSession() override;

    SampleGrabber& grabber() { return *m_grabber; }

    // ---- the session's state ----
    // What the commands left the session doing. Preview, Recording and Playing last from the
    // start until the stop step, also when the graph failed meanwhile: the stop step is still
    // owed then. Finishing: stopped, with recordings still completing their files.
    // NeedsRebuild lasts from a failure to the next initMonitor, which goes back to the state
    // the failure came upon.
    enum class State { Idle, Preview, Recording, Playing, Finishing, NeedsRebuild };
    Q_ENUM(State)
    State state() const { return m_state; }
    // The file the recordings of the camera starts go into.
    QString CaptureFileName() const { return m_captureFileName; }
    void setCaptureFileName(const QString& path) { m_captureFileName = path; }

    // ---- transport of what runs (a file, or the camera, which is never moved) ----
    enum class Transport { Stopped, Paused, Running };
    Transport transport() const;
    // Whether a graph is built (running, paused or ready).
    bool hasGraph() const;
    void pause();
    void resume();
    double rate() const;
    void setRate(double rate); // remembered always; sent to a rendered file unless 0.0
    // Whether rate and position requests reach the picture: only a rendered file is moved.
    bool seekable() const;
    // Positions are in 100-ns units. currentPosition is 0 when unknown; queryPosition tells
    // whether it is known.
    qint64 currentPosition() const;
    bool queryPosition(qint64& current) const;
    // The current position only; before the start is taken as the start.
    void setPosition(qint64 current);
    // Stops and empties the graph the orderly way: a recording still running is completed.
    void emptyGraph();

    // ---- what the next camera start uses ----
    void setVideoDevice(const MediaDevice& device);
    void setAudioDevice(const MediaDevice& device);
    MediaDevice videoDevice() const { return m_videoDevice; }
    MediaDevice audioDevice() const { return m_audioDevice; }
    // Factory name of the video encoder of recordings.
    void setEncoderName(const QString& factory) { m_encoderName = factory; }
    QString encoderName() const { return m_encoderName; }
    static QString defaultEncoder();

    // ---- caption drawn over the picture ----
    QString captionText() const { return m_captionText; }
    void setCaptionText(const QString& text) { m_captionText = text; }
    QFont captionFont() const { return m_captionFont; }
    QColor captionColor() const { return m_captionColor; }
    void setCaptionFont(const QFont& font, const QColor& color);

    // ---- rebuild after a failure ----
    // Set by a failed media operation (and by an error of the running graph): NeedsRebuild.
    bool NeedsReinit() const { return m_state == State::NeedsRebuild; }
    void setNeedsReinit(bool on);
    // Something was started that the stop step must end: Preview, Recording or Playing, also
    // while a rebuild is pending. Set by the callers after a start, cleared after the stop.
    bool MediaActive() const;
    void setMediaActive(bool on);
    // The choice of devices, owned here: each camera start checks it before it binds the
    // devices (a chosen device that has gone is chosen afresh), and the rebuild lists the
    // devices afresh through it. It works while a view keeps it open.
    DeviceChoice& deviceChoice() { return *m_choice; }
    // The first step of every media operation: when NeedsReinit is set, stops and empties
    // the graph, lists the devices afresh and clears the flag.
    void initMonitor();

    // ---- operations ----
    // Builds and runs the camera graph: preview, and a recording into `recordTo` unless it
    // is empty. Each wiring step that fails is left out and the rest still runs. Returns
    // whether the graph runs (cameraStarted follows); throws MediaError when no capture
    // graph can be made. While an earlier recording still completes its file, the camera
    // it holds is not free yet: the start waits for that and returns true.
    bool startCamera(const QString& recordTo = QString());
    // The orderly stop: a recording completes its file (index and header) on its own after
    // it, and recordingFinished tells when. A camera start still waiting is called off.
    void stop();
    // Whether stopped recordings are still completing their files.
    bool finishing() const;
    // Renders `path` into a fresh graph and runs it; throws MediaError when it cannot even
    // start (no such file). The file gets ready on its own; fileFailed tells when it cannot.
    void playFile(const QString& path);
    bool recording() const;
    bool rendering() const; // a picture is running or paused
    // The camera graph runs (preview, with or without a recording).
    bool cameraRunning() const;
    // The newest frame the grabber holds; throws MediaError when no graph is active.
    QImage snapshotFrame() const;

    // Why a recording ended before the user stopped it.
    enum class RecordingTrouble {
        LowSpace,    // stopped the orderly way while its file could still be completed
        FolderGone,  // its folder was removed or unmounted; stopped the orderly way
        FileGone,    // its file was moved or deleted; stopped the orderly way
        DiskFull,    // writing failed: no space left
        WriteFailed, // writing failed otherwise (an I/O error, a medium gone)
        SoundLost,   // the sound device stopped delivering; the recording goes on in silence
        NoSound,     // the sound device never answered; the recording has the picture only
    };
    // Whether the recording still runs after `trouble`: a lost sound device costs the sound,
    // never the picture.
    static bool goesOn(RecordingTrouble trouble)
    {
        return trouble == RecordingTrouble::SoundLost || trouble == RecordingTrouble::NoSound;
    }
    Q_ENUM(RecordingTrouble)

Q_SIGNALS:
    // The recording into `path` ran into `trouble` (`detail`: the framework's own words).
    // For the watched troubles the graph still runs: the one who started it stops it.
    void recordingInterrupted(const QString& path, MediaSession::RecordingTrouble trouble,
                              const QString& detail);
    // The running graph failed; NeedsReinit is set already.
    void errorOccurred(const QString& message);
    // A new graph was built: the renderer forgets its overlay.
    void graphRebuilt();
    // A recording was completed into `path`.
    void recordingFinished(const QString& path);
    // The camera graph runs (also after a start that waited for a recording to complete).
    void cameraStarted();
    // The file being played could not be rendered after all; NeedsReinit is set.
    void fileFailed();
    void stateChanged(MediaSession::State state);

private:
    // The tests reach the graph itself (tests/support/SessionInternals.h).
    friend struct SessionInternals;
    ::FilterGraph& graph() { return *m_graph; }

    void enter(State state);
    // The state that ends a start (Preview, Recording or Playing: what the last start asked
    // for) or a stop (Finishing or Idle).
    State activeState(bool active) const;
    // A stop whose recordings completed their files is idle.
    void finished();

    State m_state = State::Idle;
    State m_beforeRebuild = State::Idle; // what NeedsRebuild came upon
    State m_started = State::Preview;    // what the last start asked for
    QString m_captureFileName;
    std::unique_ptr<SampleGrabber> m_grabber; // outlives the graph that feeds it
    std::unique_ptr<::FilterGraph> m_graph;
    MediaDevice m_videoDevice;
    MediaDevice m_audioDevice;
    QString m_encoderName;
    QString m_captionText;
    QFont m_captionFont;
    QColor m_captionColor = Qt::white;
    bool runCamera(const QString& recordTo);
    // A camera that refused the format asked of it is started again, once, with the format
    // left to it and the framework; true when that is under way (CameraRetry.cpp).
    bool retryWithFreeCameraFormat();
    QString m_cameraRecordTo;   // what the camera graph last started records into
    quint64 m_cameraEpoch = 0;  // counts camera starts, stops and playbacks
    QString m_freeFormatCamera; // the camera that refused: later starts leave it the format

    RecordingWatch m_watch;
    std::unique_ptr<DeviceChoice> m_choice;
    bool m_startWaiting = false; // a camera start waits for a recording to complete
    QString m_waitingRecordTo;
};
