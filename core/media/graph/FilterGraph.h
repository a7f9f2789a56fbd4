#pragma once

#include "core/media/Devices.h"
#include "core/media/MediaError.h"

#include <QObject>
#include <QString>
#include <memory>

class QTimer;

class SampleGrabber;
struct BusError;

// The one media graph of the process: at most one pipeline at a time. While inactive it
// keeps what is attached to it (the source devices, the encoder, the grabber), the volume
// and the last requested rate; activating builds a new pipeline with them.
//
// run/pause/stop/renderFile/clear throw MediaError; the capture wiring steps throw too, and
// the callers guard each of them. Positions are in 100-ns units.
class FilterGraph : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Normal, Capture };
    enum class State { None, Stopped, Paused, Running };

    explicit FilterGraph(QObject* parent = nullptr);
    ~FilterGraph() override;

    // ---- attached components ----
    void setVideoSource(const MediaDevice& device) { m_videoDevice = device; }
    void setAudioSource(const MediaDevice& device) { m_audioDevice = device; }
    MediaDevice videoSource() const { return m_videoDevice; }
    MediaDevice audioSource() const { return m_audioDevice; }
    // Factory name of the video encoder of recordings; a name without a factory leaves the
    // recorded-picture branch out.
    void setEncoderName(const QString& factory) { m_encoderName = factory; }
    QString encoderName() const { return m_encoderName; }
    void setGrabber(SampleGrabber* grabber) { m_grabber = grabber; }
    // A camera format to ask for (caps text such as "video/x-raw,width=1280,height=720");
    // empty: the format the framework negotiates. The program leaves it empty; the
    // benchmark uses it to pick a size.
    void setVideoCaps(const QString& caps) { m_videoCaps = caps; }
    // No camera format asked for: the camera and the framework agree on one, decoded as
    // needed (for a camera that refused the format chosen for it). From the next camera wiring.
    void setFreeCameraFormat(bool on) { m_freeCameraFormat = on; }
    bool freeCameraFormat() const { return m_freeCameraFormat; }
    // Whether the running graph failed because its camera could not agree on the format
    // asked of it.
    bool cameraRefusedFormat() const;

    // ---- graph on/off ----
    bool active() const;
    void setActive(bool on);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    // Stops the graph and removes every element; the graph stays active.
    void clear();

    // ---- capture wiring (on the active graph) ----
    bool hasVideoSource() const; // the camera was bound on activation
    bool hasAudioSource() const;
    // Alone: no recording joins this graph.
    enum class PreviewUse { WithRecording, Alone };
    void renderPreview(PreviewUse use = PreviewUse::WithRecording); // camera -> grabber
    void setOutputFileName(const QString& path);                    // AVI multiplexer + file writer
    void renderCaptureVideo(); // camera -> encoder -> multiplexer
    void renderCaptureAudio(); // audio device -> multiplexer
    bool recording() const;

    // ---- playback ----
    // Starts rendering `path`; throws MediaError at once for a file that is not there or a
    // graph that refuses it. The file gets ready on its own: prerolled() when it is,
    // errorOccurred() when it cannot be rendered (the graph is emptied then).
    void renderFile(const QString& path);

    // ---- control ----
    void run();
    void pause();
    void stop();
    State state() const;

    int volume() const { return m_volume; }
    void setVolume(int volume); // 0..10000, larger clamped
    double rate() const { return m_rate; }
    void setRate(double rate); // remembered always; sent while active unless 0.0

    // Whether rate and position requests reach the pipeline: only a rendered file is moved.
    // A capture graph keeps its pipeline as it is; the rate is still remembered.
    bool seekable() const;
    qint64 currentPosition() const;            // 0 when unknown
    bool queryPosition(qint64& current) const; // false when the graph cannot tell
    qint64 stopPosition() const;
    void setPositions(qint64 current); // absolute; before 0 is passed as 0; stop unchanged

    // Whether stopped recordings are still completing their files.
    bool finishing() const;
    // Lets the recordings that are completing finish, waiting up to `timeoutMs` in all.
    // Only for the end of the program: everywhere else a recording completes on its own.
    void finishRecordings(int timeoutMs);

    // The file being written; empty when the graph records nothing.
    QString outputFile() const;
    // Device and inode of the file being written, while the graph holds it.
    bool outputIdentity(quint64& device, quint64& inode) const;

    struct Impl;

Q_SIGNALS:
    // The recording `path` gets no sound from its device any more (`delivered`: it had some),
    // or the device failed (`why`); the recording goes on with silence. Once per recording.
    void soundLost(const QString& path, bool delivered, const QString& why);
    // The pipeline reported an error while it ran (GUI thread).
    void errorOccurred(const QString& message);
    // A new pipeline was built: the renderer forgets its overlay.
    void activated();
    // A rendered file is ready: it shows its first picture and takes rate and positions.
    void prerolled();
    // A rendered file could not be made ready (after errorOccurred); the graph is empty.
    void renderFailed();
    // A stopped recording completed its file (index and header), or was let go at an error
    // or its deadline.
    void recordingFinished(const QString& path);
    // Writing the recording `path` failed (a full disk, a medium gone, an I/O error); the
    // recording is let go with what was written (GUI thread).
    void writeFailed(const QString& path, bool diskFull, const QString& message);

private:
    // From the bus (GUI thread): what the pipeline built as `generation` told.
    void reportBusError(quint64 generation, const BusError& error);
    void busEndOfStream(quint64 generation);
    void busLatencyChanged(quint64 generation);
    void prerollDone(quint64 generation);

    void newPipeline();
    // A stopped recording steps aside to complete its file while a fresh pipeline takes over.
    void handOffRecording();
    void finishRecording(quint64 generation, const char* why);
    void applyVolume();
    void applyRate();
    void checkSound();
    // A sound device silent this long counts as lost: a live source delivers every few ms.
    static constexpr int kSoundSilenceMs = 1500;
    static constexpr int kSoundFirstMs = 4000;
    static constexpr int kSoundFailureGraceMs = 500;

    std::unique_ptr<Impl> d;
    MediaDevice m_videoDevice;
    MediaDevice m_audioDevice;
    QString m_encoderName = QStringLiteral("avenc_mpeg4");
    SampleGrabber* m_grabber = nullptr;
    QString m_videoCaps;
    bool m_freeCameraFormat = false;
    Mode m_mode = Mode::Normal;
    int m_volume = 10000;
    double m_rate = 1.0;
    // How long a stopped recording may take to complete its file.
    static constexpr int m_stopTimeoutMs = 5000;
    QTimer* m_soundWatch;
};
