#include "core/media/graph/FilterGraph.h"

#include "core/media/graph/FilterGraphImpl.h"
#include "core/media/gst/MediaDevicePrivate.h"
#include "core/media/MediaInit.h"
#include "core/media/SampleGrabber.h"
#include "core/platform/Logging.h"

#include <QTimer>

#include <algorithm>
#include <mutex>
#include <vector>

FilterGraph::FilterGraph(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), m_soundWatch(new QTimer(this))
{
    d->busHandler.graph = this;
    media::ensureGst();
    m_soundWatch->setInterval(250);
    connect(m_soundWatch, &QTimer::timeout, this, &FilterGraph::checkSound);
}

FilterGraph::~FilterGraph()
{
    // The end of the program: recordings still completing get their time now.
    finishRecordings(m_stopTimeoutMs);
    d->releasePipeline();
}

bool FilterGraph::active() const
{
    return static_cast<bool>(d->pipeline);
}

void FilterGraph::newPipeline()
{
    d->pipeline = ElementHandle::adopt(gst_pipeline_new("vidorra-graph"));
    if (!d->pipeline)
        throw MediaError("no graph can be made");
    d->bus = PipelineBus::watch(d->pipeline.get(), &d->busHandler, this, ++d->generation);
    // The attached devices are bound now; one that cannot be bound gives no source, silently.
    d->videoSrc.reset();
    d->videoListed.reset();
    d->audioSrc.reset();
    d->audioListed.reset();
    if (!m_videoDevice.isNull()) {
        d->videoSrc = ElementHandle::adopt(
            gst_device_create_element(m_videoDevice.impl()->device.get(), nullptr));
        d->videoListed = CapsHandle::adopt(gst_device_get_caps(m_videoDevice.impl()->device.get()));
    }
    if (!m_audioDevice.isNull()) {
        d->audioSrc = media::soundSourceFor(m_audioDevice.impl()->device.get());
        d->audioListed = CapsHandle::adopt(gst_device_get_caps(m_audioDevice.impl()->device.get()));
    }
    if (!m_videoDevice.isNull() && !d->videoSrc)
        qCWarning(lcMedia) << "the camera cannot be bound:" << m_videoDevice.friendlyName();
    if (!m_audioDevice.isNull() && !d->audioSrc)
        qCWarning(lcMedia) << "the audio device cannot be bound:" << m_audioDevice.friendlyName();
}

void FilterGraph::setActive(bool on)
{
    if (on == active())
        return;
    if (!on) {
        d->releasePipeline();
        d->videoSrc.reset();
        d->audioSrc.reset();
        d->forgetWiring();
        if (m_grabber)
            m_grabber->reset();
        return;
    }
    newPipeline();
    if (m_grabber)
        m_grabber->reset();
    Q_EMIT activated();
}

void FilterGraph::reportBusError(quint64 generation, const BusError& error)
{
    const QString& message = error.text;
    if (error.fromWriter) {
        const bool current = generation == d->generation && d->pipeline && d->recording;
        auto it = std::find_if(
            d->finishing.begin(), d->finishing.end(),
            [generation](const Impl::Finishing& f) { return f.generation == generation; });
        const QString path = current                    ? d->outputPath
                             : it != d->finishing.end() ? it->path
                                                        : QString();
        if (!path.isEmpty())
            Q_EMIT writeFailed(path, error.diskFull, message);
    }
    if (generation == d->generation && d->pipeline) {
        // A file that fails before it is ready is not rendered at all, as when rendering
        // fails at once.
        const bool notReady = d->prerolling;
        if (notReady) {
            d->prerolling = false;
            clear();
        }
        Q_EMIT errorOccurred(message);
        if (notReady)
            Q_EMIT renderFailed();
        return;
    }
    // A recording that fails while it completes is let go as it is.
    finishRecording(generation, "an error while completing");
}

void FilterGraph::busEndOfStream(quint64 generation)
{
    finishRecording(generation, nullptr);
}

void FilterGraph::busLatencyChanged(quint64 generation)
{
    if (generation == d->generation && d->pipeline)
        gst_bin_recalculate_latency(GST_BIN(d->pipeline.get()));
}

void FilterGraph::clear()
{
    if (!d->pipeline)
        return;
    // A graph that will not stop is still emptied: its elements are taken down one by one
    // below. Clearing runs from bus messages and timers too, where a failure has nobody to
    // go to.
    try {
        stop();
    } catch (const MediaError& e) {
        qCWarning(lcMedia) << "clearing a graph that would not stop:" << e.what();
        d->recording = false;
    }
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(d->pipeline.get()));
    std::vector<ElementHandle> children;
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        children.push_back(ElementHandle::ref(GST_ELEMENT(g_value_get_object(&item))));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    for (const ElementHandle& child : children) {
        gst_element_set_state(child.get(), GST_STATE_NULL);
        gst_bin_remove(GST_BIN(d->pipeline.get()), child.get());
    }
    d->forgetWiring();
    d->bus->forget();
    if (m_grabber)
        m_grabber->reset();
}

void FilterGraph::run()
{
    if (!d->pipeline)
        throw MediaError("no graph");
    if (gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::lock_guard lock(d->bus->m);
        throw MediaError(d->bus->errorText.isEmpty() ? "the graph cannot run"
                                                     : d->bus->errorText.toStdString());
    }
    // The file writer has its file open now (it joins without a preroll). The lock tells
    // the repair of killed recordings, here or in another running copy, to keep off it.
    if (d->recording && !d->outputLock.held())
        d->outputLock = FileLock::tryLock(d->outputPath, false);
    if (d->sound) {
        d->sound->start();
        m_soundWatch->start();
    }
}

void FilterGraph::checkSound()
{
    if (!d->sound || !d->recording) {
        m_soundWatch->stop();
        return;
    }
    if (d->soundLostTold)
        return;
    const SoundCapture::Status status = d->sound->status();
    // A device is given longer for its first sound: a server's source may take a second or
    // two to start (a sink's monitor does), and a message then would be false. A device that
    // failed is told of a moment later, when the recording itself still runs: a device
    // unplugged with the camera takes the recording with it, which is no sound trouble.
    const bool failed = status.failed && status.sinceFailureMs >= kSoundFailureGraceMs;
    if (!failed && status.sinceLastMs < (status.delivered ? kSoundSilenceMs : kSoundFirstMs))
        return;
    {
        std::lock_guard lock(d->bus->m);
        if (d->bus->error)
            return;
    }
    d->soundLostTold = true;
    const QString why =
        status.failed ? status.why : QStringLiteral("no sound for %1 ms").arg(status.sinceLastMs);
    qCWarning(lcMedia).noquote() << "the recording" << d->outputPath
                                 << "goes on without sound:" << why;
    Q_EMIT soundLost(d->outputPath, status.delivered, why);
}

void FilterGraph::pause()
{
    if (!d->pipeline)
        throw MediaError("no graph");
    if (gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw MediaError("the graph cannot pause");
}

void FilterGraph::stop()
{
    if (!d->pipeline)
        return;
    GstElement* pipe = d->pipeline.get();
    bool failed = false;
    {
        std::lock_guard lock(d->bus->m);
        failed = d->bus->error;
    }
    // A multiplexer that got no stream never sees the end of one: nothing to wait for.
    if (!(d->recording && d->muxInputs > 0 && !failed &&
          GST_STATE_TARGET(pipe) >= GST_STATE_PAUSED)) {
        if (gst_element_set_state(pipe, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            throw MediaError("the graph cannot stop");
        d->recording = false;
        return;
    }
    handOffRecording();
}

FilterGraph::State FilterGraph::state() const
{
    if (!d->pipeline)
        return State::None;
    switch (GST_STATE_TARGET(d->pipeline.get())) {
    case GST_STATE_PLAYING:
        return State::Running;
    case GST_STATE_PAUSED:
        return State::Paused;
    default:
        return State::Stopped;
    }
}
