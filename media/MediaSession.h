#pragma once

#include "media/Devices.h"
#include "media/MediaError.h"
#include "media/RecordingWatch.h"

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

    ::FilterGraph& graph() { return *m_graph; }
    const ::FilterGraph& graph() const { return *m_graph; }
    SampleGrabber& grabber() { return *m_grabber; }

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
    // Set by a failed media operation (and by an error of the running graph).
    bool NeedsReinit = false;
    // Something was started that the stop step must end.
    bool MediaActive = false;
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

private:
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
