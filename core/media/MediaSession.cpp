#include "core/media/MediaSession.h"

#include "core/media/AviRepair.h"
#include "core/media/DeviceChoice.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/SampleGrabber.h"
#include "core/media/gst/SoundPipeline.h"
#include "core/platform/Logging.h"
#include "core/platform/ReportError.h"

#include <QFile>
#include <QFileInfo>

namespace
{
// A step of a media operation whose own failure is written down and passed over, so that
// the remaining steps still run.
// A recording that got no packet at all (its graph failed as it started, or nothing reached
// it) is no recording: its empty file would only stand in the list.
void dropIfEmpty(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path) || avirepair::inspect(path).hasPackets)
        return;
    if (QFile::remove(path))
        qCWarning(lcMedia) << "the recording" << path << "holds nothing; its empty file is removed";
}

template <typename F> void step(const char* what, F&& body)
{
    try {
        body();
    } catch (const MediaError& e) {
        qCWarning(lcMedia) << what << "failed:" << e.what();
    }
}
} // namespace

MediaSession::MediaSession(QObject* parent)
    : QObject(parent), m_grabber(std::make_unique<SampleGrabber>()),
      m_graph(std::make_unique<::FilterGraph>()), m_encoderName(defaultEncoder()),
      m_choice(std::make_unique<DeviceChoice>(*this))
{
    m_graph->setGrabber(m_grabber.get());
    m_graph->setEncoderName(m_encoderName);
    // An error of the running graph counts as a failed media operation: the next
    // initMonitor (at the latest the next readout tick) rebuilds devices and graph.
    connect(m_graph.get(), &::FilterGraph::errorOccurred, this, [this](const QString& message) {
        if (retryWithFreeCameraFormat())
            return;
        qCWarning(lcMedia) << "the running graph failed:" << message;
        setNeedsReinit(true);
        Q_EMIT errorOccurred(message);
    });
    connect(m_graph.get(), &::FilterGraph::activated, this, &MediaSession::graphRebuilt);
    connect(&m_watch, &RecordingWatch::problem, this, [this](RecordingWatch::Problem problem) {
        const RecordingTrouble trouble =
            problem == RecordingWatch::Problem::LowSpace     ? RecordingTrouble::LowSpace
            : problem == RecordingWatch::Problem::FolderGone ? RecordingTrouble::FolderGone
                                                             : RecordingTrouble::FileGone;
        Q_EMIT recordingInterrupted(m_watch.path(), trouble, QString());
    });
    connect(m_graph.get(), &::FilterGraph::writeFailed, this,
            [this](const QString& path, bool diskFull, const QString& message) {
                if (m_watch.path() == path)
                    m_watch.stop();
                Q_EMIT recordingInterrupted(
                    path, diskFull ? RecordingTrouble::DiskFull : RecordingTrouble::WriteFailed,
                    message);
            });
    connect(m_graph.get(), &::FilterGraph::soundLost, this,
            [this](const QString& path, bool delivered, const QString& why) {
                Q_EMIT recordingInterrupted(
                    path, delivered ? RecordingTrouble::SoundLost : RecordingTrouble::NoSound, why);
            });
    connect(m_graph.get(), &::FilterGraph::renderFailed, this, &MediaSession::fileFailed);
    connect(m_graph.get(), &::FilterGraph::recordingFinished, this, [this](const QString& path) {
        qCDebug(lcMedia) << "recording complete:" << path;
        dropIfEmpty(path);
        finished();
        Q_EMIT recordingFinished(path);
        if (!m_startWaiting || m_graph->finishing())
            return;
        m_startWaiting = false;
        try {
            runCamera(m_waitingRecordTo);
        } catch (const MediaError& e) {
            qCWarning(lcMedia) << "the waiting camera start failed:" << e.what();
            setNeedsReinit(true);
        }
    });
}

MediaSession::~MediaSession()
{
    // The orderly end: a recording still running is completed, and the program waits for
    // the recordings still completing their files (bounded) before it goes.
    try {
        m_graph->clear();
        m_graph->setActive(false);
    } catch (const MediaError& e) {
        qCWarning(lcMedia) << "the graph could not be emptied at the end:" << e.what();
    }
    disconnect(m_graph.get(), nullptr, this, nullptr);
    // A few seconds in all, so that a termination request ends the program in time: a
    // recording completes in milliseconds, and a sound device stuck on a server that does
    // not answer is left behind.
    m_graph->finishRecordings(3000);
    SoundPipeline::settleAll(1000);
}

QString MediaSession::defaultEncoder()
{
    return QStringLiteral("avenc_mpeg4");
}

void MediaSession::setVideoDevice(const MediaDevice& device)
{
    m_videoDevice = device;
    m_graph->setVideoSource(device);
}

void MediaSession::setAudioDevice(const MediaDevice& device)
{
    m_audioDevice = device;
    m_graph->setAudioSource(device);
}

void MediaSession::setCaptionFont(const QFont& font, const QColor& color)
{
    m_captionFont = font;
    m_captionColor = color;
}

void MediaSession::initMonitor()
{
    if (!NeedsReinit())
        return;
    reportingGuard("MediaSession.initMonitor异常：", [this] {
        qCDebug(lcMedia) << "rebuilding the graph and the device lists after a failure";
        m_watch.stop();
        const QString recorded = m_graph->outputFile();
        m_graph->clear();
        m_graph->setActive(false);
        dropIfEmpty(recorded);
        m_choice->relist();
        setNeedsReinit(false);
    });
}

bool MediaSession::startCamera(const QString& recordTo)
{
    m_startWaiting = false;
    m_started = recordTo.isEmpty() ? State::Preview : State::Recording;
    if (m_graph->finishing()) {
        qCDebug(lcMedia) << "the camera start waits for the last recording to complete";
        m_startWaiting = true;
        m_waitingRecordTo = recordTo;
        return true;
    }
    return runCamera(recordTo);
}

bool MediaSession::runCamera(const QString& recordTo)
{
    ::FilterGraph& graph = *m_graph;
    ++m_cameraEpoch;
    m_cameraRecordTo = recordTo;
    m_choice->checkBeforeStart();
    const QString camera = m_videoDevice.identity();
    graph.setFreeCameraFormat(!camera.isEmpty() && camera == m_freeFormatCamera);
    qCDebug(lcMedia).noquote() << "camera start with camera"
                               << (m_videoDevice.isNull() ? QStringLiteral("(none)")
                                                          : m_videoDevice.friendlyName())
                               << "and sound device"
                               << (m_audioDevice.isNull() ? QStringLiteral("(none)")
                                                          : m_audioDevice.friendlyName());
    step("preparing the camera graph", [&] {
        graph.setVolume(10000);
        graph.setEncoderName(m_encoderName);
        graph.setMode(::FilterGraph::Mode::Capture);
        graph.setActive(true);
    });
    if (!graph.active() || graph.mode() != ::FilterGraph::Mode::Capture)
        throw MediaError("no capture graph");
    if (!m_videoDevice.isNull())
        step("the preview", [&] {
            graph.renderPreview(recordTo.isEmpty() ? ::FilterGraph::PreviewUse::Alone
                                                   : ::FilterGraph::PreviewUse::WithRecording);
        });
    if (!recordTo.isEmpty()) {
        step("the file writer", [&] { graph.setOutputFileName(recordTo); });
        if (graph.hasVideoSource())
            step("the recorded picture", [&] { graph.renderCaptureVideo(); });
        if (graph.hasAudioSource())
            step("the recorded sound", [&] { graph.renderCaptureAudio(); });
    }
    bool runs = false;
    step("running the camera graph", [&] {
        graph.run();
        runs = true;
    });
    if (!runs)
        dropIfEmpty(recordTo);
    quint64 device = 0;
    quint64 inode = 0;
    if (runs && graph.outputIdentity(device, inode))
        m_watch.start(graph.outputFile(), device, inode);
    else if (runs && graph.recording())
        qCWarning(lcMedia) << "the recording's file cannot be watched:" << recordTo;
    if (runs)
        Q_EMIT cameraStarted();
    return runs;
}

void MediaSession::stop()
{
    ++m_cameraEpoch;
    m_watch.stop();
    m_startWaiting = false;
    // A recording whose graph failed is not completed but let go at once; if it got nothing,
    // its file goes here (one that completes is looked at when it has).
    const QString recorded = m_graph->outputFile();
    m_graph->stop();
    m_graph->setActive(false);
    if (!recorded.isEmpty() && !m_graph->finishing())
        dropIfEmpty(recorded);
}

bool MediaSession::finishing() const
{
    return m_graph->finishing();
}

void MediaSession::playFile(const QString& path)
{
    ++m_cameraEpoch;
    m_started = State::Playing;
    m_graph->setMode(::FilterGraph::Mode::Normal);
    m_graph->setActive(true);
    // Rendering re-applies the volume and the remembered rate to the new graph.
    m_graph->renderFile(path);
    m_graph->run();
}

bool MediaSession::recording() const
{
    return m_graph->recording();
}

bool MediaSession::cameraRunning() const
{
    return m_graph->active() && m_graph->mode() == ::FilterGraph::Mode::Capture &&
           m_graph->state() == ::FilterGraph::State::Running;
}

bool MediaSession::rendering() const
{
    const ::FilterGraph::State state = m_graph->state();
    return state == ::FilterGraph::State::Running || state == ::FilterGraph::State::Paused;
}

QImage MediaSession::snapshotFrame() const
{
    // The grabber belongs to no graph when none is active: asking it for a frame fails.
    if (!m_graph->active())
        throw MediaError("the grabber belongs to no graph");
    return m_grabber->currentImage();
}
