#include "media/FilterGraph.h"

#include "media/CameraFormat.h"
#include "media/EncoderProbes.h"
#include "media/EncoderThreads.h"
#include "media/MediaPrivate.h"
#include "media/PipelineBus.h"
#include "media/SoundCapture.h"
#include "media/SoundOutput.h"
#include "platform/FileLock.h"
#include "platform/Logging.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{

constexpr const char* kVolumeName = "vidorra-volume";

ElementHandle make(const char* factory)
{
    ElementHandle e = ElementHandle::adopt(gst_element_factory_make(factory, nullptr));
    if (!e)
        throw MediaError(std::string("missing element ") + factory);
    return e;
}

void addTo(GstElement* pipeline, std::initializer_list<const ElementHandle*> elements)
{
    // Handles hold real (sunk) references, so the bin takes a reference of its own here:
    // one more passed in would never be released and keep each element alive.
    for (const ElementHandle* e : elements)
        gst_bin_add(GST_BIN(pipeline), e->get());
}

void linkChain(std::initializer_list<const ElementHandle*> elements)
{
    const ElementHandle* prev = nullptr;
    for (const ElementHandle* e : elements) {
        if (prev && !gst_element_link(prev->get(), e->get()))
            throw MediaError("elements cannot be linked");
        prev = e;
    }
}

void linkToRequestPad(GstElement* from, GstElement* to, const char* templ)
{
    PadHandle sink = PadHandle::adopt(gst_element_request_pad_simple(to, templ));
    PadHandle src = PadHandle::adopt(gst_element_get_static_pad(from, "src"));
    if (!sink || !src || gst_pad_link(src.get(), sink.get()) != GST_PAD_LINK_OK)
        throw MediaError("the multiplexer refuses the stream");
}

struct DecodeContext {
    GstElement* pipeline; // not owned: the pipeline owns the decoder that calls back
    std::shared_ptr<SampleGrabber::Impl> grabber;
    quint64 feed; // the grabber's feed when the file was rendered
    double volume;
    std::shared_ptr<SoundOutput> speakers;
};

// streaming thread: a decoded stream appeared; give it its branch inside the pipeline.
void onDecodedPad(GstElement*, GstPad* pad, gpointer user)
{
    auto* ctx = static_cast<DecodeContext*>(user);
    CapsHandle caps = CapsHandle::adopt(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = CapsHandle::adopt(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()))
        return;
    const char* kind = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    std::vector<ElementHandle> chain;
    auto add = [&chain](const char* factory) {
        chain.push_back(ElementHandle::adopt(gst_element_factory_make(factory, nullptr)));
        return chain.back().get() != nullptr;
    };
    bool ok = true;
    if (g_str_has_prefix(kind, "video/")) {
        // The grabber converts and scales, once, to the size the window shows.
        ok = add("queue");
        if (ctx->grabber) {
            chain.push_back(media::makeGrabberSink(ctx->grabber, ctx->feed, true));
        } else {
            // Without a renderer the picture still keeps to the clock, as a renderer would.
            chain.push_back(ElementHandle::adopt(gst_element_factory_make("fakesink", nullptr)));
            if (chain.back())
                g_object_set(chain.back().get(), "sync", TRUE, nullptr);
        }
        ok = ok && chain.back();
    } else if (g_str_has_prefix(kind, "audio/")) {
        ok = add("queue") && add("audioconvert") && add("audioresample") && add("volume");
        if (ok) {
            chain.push_back(ctx->speakers ? ctx->speakers->makeSink() : ElementHandle());
            ok = chain.back().get() != nullptr;
        }
        if (ok) {
            gst_object_set_name(GST_OBJECT(chain[3].get()), kVolumeName);
            g_object_set(chain[3].get(), "volume", ctx->volume, nullptr);
        }
    } else {
        return;
    }
    if (!ok)
        return;
    for (const ElementHandle& e : chain)
        gst_bin_add(GST_BIN(ctx->pipeline), e.get()); // the bin takes its own reference
    for (size_t i = 1; i < chain.size(); ++i)
        gst_element_link(chain[i - 1].get(), chain[i].get());
    for (const ElementHandle& e : chain)
        gst_element_sync_state_with_parent(e.get());
    PadHandle sink = PadHandle::adopt(gst_element_get_static_pad(chain.front().get(), "sink"));
    gst_pad_link(pad, sink.get());
}

} // namespace

struct FilterGraph::Impl {
    ElementHandle pipeline;
    std::shared_ptr<PipelineBus> bus;
    quint64 generation = 0;
    ElementHandle videoSrc; // bound on activation, joins the pipeline when first wired
    CapsHandle videoListed; // the formats the bound camera's device lists
    ElementHandle audioSrc;
    CapsHandle audioListed;                // the formats the bound sound device lists
    std::unique_ptr<SoundCapture> sound;   // the recording's sound device, in its own pipeline
    std::shared_ptr<SoundOutput> speakers; // where a played file's sound goes
    bool soundLostTold = false;
    bool videoInBin = false;
    bool audioInBin = false;
    ElementHandle tee;
    ElementHandle mux;
    QString outputPath;
    FileLock outputLock;     // held while the file is written, until it is complete
    bool prerolling = false; // a rendered file is not ready yet
    int muxInputs = 0;       // streams linked into the multiplexer
    bool recording = false;
    bool previewAlone = false; // the preview runs in the camera's own thread
    double sentRate = 1.0;     // rate of the last seek actually sent on this pipeline

    // A recording whose pipeline was told to end its stream: it completes its file on its
    // own, and is let go when the end reaches the file, at an error, or at its deadline.
    struct Finishing {
        ElementHandle pipeline;
        std::shared_ptr<PipelineBus> bus;
        quint64 generation = 0;
        QString path;
        FileLock lock;
    };
    std::vector<Finishing> finishing;

    void releasePipeline()
    {
        sound.reset();
        speakers.reset();
        if (!pipeline)
            return;
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        bus->release(pipeline.get());
        bus.reset();
        pipeline.reset();
    }

    void forgetWiring()
    {
        videoInBin = audioInBin = false;
        sound.reset();
        speakers.reset();
        soundLostTold = false;
        tee.reset();
        mux.reset();
        outputPath.clear();
        outputLock.release();
        prerolling = false;
        muxInputs = 0;
        recording = false;
        previewAlone = false;
        sentRate = 1.0;
    }
};

FilterGraph::FilterGraph(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()), m_soundWatch(new QTimer(this))
{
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
    d->bus = PipelineBus::watch(d->pipeline.get(), this, ++d->generation);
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

bool FilterGraph::finishing() const
{
    return !d->finishing.empty();
}

void FilterGraph::finishRecording(quint64 generation, const char* why)
{
    auto it =
        std::find_if(d->finishing.begin(), d->finishing.end(),
                     [generation](const Impl::Finishing& f) { return f.generation == generation; });
    if (it == d->finishing.end())
        return;
    Impl::Finishing done = std::move(*it);
    d->finishing.erase(it);
    if (why)
        qCWarning(lcMedia) << "recording" << done.path << "let go before its end:" << why;
    gst_element_set_state(done.pipeline.get(), GST_STATE_NULL);
    done.bus->release(done.pipeline.get());
    Q_EMIT recordingFinished(done.path);
}

void FilterGraph::finishRecordings(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!d->finishing.empty()) {
        Impl::Finishing& f = d->finishing.front();
        const bool ended = f.bus->waitForEnd(int(std::max<qint64>(deadline.remainingTime(), 0)));
        finishRecording(f.generation, ended ? nullptr : "no end of stream in time");
    }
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

bool FilterGraph::hasVideoSource() const
{
    return static_cast<bool>(d->videoSrc);
}

bool FilterGraph::hasAudioSource() const
{
    return static_cast<bool>(d->audioSrc);
}

bool FilterGraph::recording() const
{
    return d->recording;
}

bool FilterGraph::cameraRefusedFormat() const
{
    if (!d->bus || !d->videoSrc)
        return false;
    std::lock_guard lock(d->bus->m);
    GstObject* source = d->bus->errorSource.get();
    return d->bus->notNegotiated && source &&
           (source == GST_OBJECT(d->videoSrc.get()) ||
            gst_object_has_as_ancestor(source, GST_OBJECT(d->videoSrc.get())));
}

static void requireCaptureGraph(const FilterGraph& graph)
{
    if (!graph.active() || graph.mode() != FilterGraph::Mode::Capture)
        throw MediaError("no capture graph");
}

// The camera feeds a tee, so the preview and the recording take their own copies. What a
// camera delivers compressed (MJPEG above all) is decoded before the tee: videoconvert and
// everything after it take raw video only.
static void ensureVideoTee(FilterGraph::Impl& d, const QString& capsText, bool free)
{
    if (!d.videoSrc)
        throw MediaError("no video source");
    if (d.videoInBin)
        return;
    ElementHandle tee = make("tee");
    std::vector<ElementHandle> chain =
        media::cameraChain(d.videoSrc.get(), d.videoListed.get(), capsText, free);
    chain.insert(chain.begin(), d.videoSrc);
    chain.push_back(tee);
    for (const ElementHandle& e : chain)
        gst_bin_add(GST_BIN(d.pipeline.get()), e.get()); // the bin takes its own reference
    d.videoInBin = true;
    d.tee = tee;
    for (size_t i = 1; i < chain.size(); ++i) {
        if (!gst_element_link(chain[i - 1].get(), chain[i].get()))
            throw MediaError("elements cannot be linked");
    }
}

void FilterGraph::renderPreview(PreviewUse use)
{
    requireCaptureGraph(*this);
    ensureVideoTee(*d, m_videoCaps, m_freeCameraFormat);
    // The grabber converts and scales, once, to the size the window shows.
    ElementHandle sink = m_grabber ? media::makeGrabberSink(m_grabber->impl(),
                                                            m_grabber->impl()->currentFeed(), false)
                                   : make("fakesink");
    if (!sink)
        throw MediaError("the frame grabber cannot be made");
    if (use == PreviewUse::Alone) {
        // Nothing else waits on the camera, and the grabber's sink never blocks (it keeps one
        // frame and drops older ones): the frame is converted in the camera's thread rather
        // than handed to another one, a wake-up less per frame. A camera whose frames come
        // faster than they are converted loses them in its driver, as a leaky queue would.
        addTo(d->pipeline.get(), {&sink});
        linkChain({&d->tee, &sink});
        d->previewAlone = true;
        return;
    }
    ElementHandle queue = make("queue");
    // The preview may drop frames when the window is slow; the recording must not wait for it.
    g_object_set(queue.get(), "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u,
                 "max-size-time", guint64(0), nullptr);
    addTo(d->pipeline.get(), {&queue, &sink});
    linkChain({&d->tee, &queue, &sink});
}

void FilterGraph::setOutputFileName(const QString& path)
{
    requireCaptureGraph(*this);
    if (path.isEmpty())
        throw MediaError("no output file name");
    if (d->mux)
        throw MediaError("the graph already writes a file");
    ElementHandle mux = make("avimux");
    ElementHandle sink = make("filesink");
    // async=false: the file writer joins a live pipeline without waiting for a preroll.
    // Unbuffered: what the multiplexer has written is on disk even if the process is killed.
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), "async", FALSE,
                 "buffer-mode", 2, nullptr);
    addTo(d->pipeline.get(), {&mux, &sink});
    linkChain({&mux, &sink});
    d->mux = mux;
    d->outputPath = path;
    d->recording = true;
}

void FilterGraph::renderCaptureVideo()
{
    requireCaptureGraph(*this);
    if (!d->mux)
        throw MediaError("no multiplexer");
    GstHandle<GstElementFactory> factory = GstHandle<GstElementFactory>::adopt(
        gst_element_factory_find(m_encoderName.toUtf8().constData()));
    if (!factory)
        throw MediaError("the video encoder is not installed");
    // A preview in the camera's thread would hold the recording's frames up.
    if (d->previewAlone)
        throw MediaError("the preview was wired for a graph without a recording");
    ensureVideoTee(*d, m_videoCaps, m_freeCameraFormat);
    ElementHandle queue = make("queue");
    g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(3 * GST_SECOND), nullptr);
    ElementHandle convert = make("videoconvert");
    ElementHandle encoder =
        ElementHandle::adopt(gst_element_factory_create(factory.get(), nullptr));
    if (!encoder)
        throw MediaError("the video encoder cannot be made");
    const auto has = [&encoder](const char* property) {
        return g_object_class_find_property(G_OBJECT_GET_CLASS(encoder.get()), property);
    };
    if (has("bitrate"))
        g_object_set(encoder.get(), "bitrate", media::kRecordingBitrate, nullptr);
    // The rate control's own ceiling; the probes hold the line where the codec cannot.
    if (has("maxrate") && has("bufsize"))
        g_object_set(encoder.get(), "maxrate", gint64(media::kRecordingMaxBitrate), "bufsize",
                     media::kRecordingMaxBitrate, nullptr);
    if (has("max-bframes"))
        g_object_set(encoder.get(), "max-bframes", 0, nullptr);
    media::threadsForLargePictures(encoder.get());
    media::addEncoderProbes(encoder.get(), media::kRecordingMaxBitrate);
    // The multiplexer interleaves by time and so waits for the sound, which the mixer holds
    // back by its latency: the pictures wait compressed, behind the encoder, not raw before it.
    ElementHandle encoded = make("queue");
    g_object_set(encoded.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(3 * GST_SECOND), nullptr);
    addTo(d->pipeline.get(), {&queue, &convert, &encoder, &encoded});
    linkChain({&d->tee, &queue, &convert, &encoder, &encoded});
    linkToRequestPad(encoded.get(), d->mux.get(), "video_%u");
    ++d->muxInputs;
}

void FilterGraph::renderCaptureAudio()
{
    requireCaptureGraph(*this);
    if (!d->mux)
        throw MediaError("no multiplexer");
    if (!d->audioSrc)
        throw MediaError("no audio source");
    if (d->audioInBin)
        throw MediaError("the audio source is already wired");
    CapsHandle format = media::recordedSoundFormat(d->audioListed.get());
    ElementHandle into = media::addSoundBranch(d->pipeline.get(), d->mux.get(), format.get());
    d->audioInBin = true;
    ++d->muxInputs;
    d->sound = std::make_unique<SoundCapture>(d->audioSrc, std::move(format), std::move(into),
                                              d->pipeline);
}

void FilterGraph::renderFile(const QString& path)
{
    if (!d->pipeline)
        throw MediaError("no graph");
    const QFileInfo info(path);
    if (!info.isFile())
        throw MediaError("the file cannot be found");
    ElementHandle decoder = make("uridecodebin");
    const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
    g_object_set(decoder.get(), "uri", uri.constData(), nullptr);
    try {
        d->speakers = std::make_shared<SoundOutput>();
    } catch (const MediaError& e) {
        qCWarning(lcMedia) << "the file plays without sound:" << e.what();
    }
    auto* ctx = new DecodeContext{d->pipeline.get(), m_grabber ? m_grabber->impl() : nullptr,
                                  m_grabber ? m_grabber->impl()->currentFeed() : 0,
                                  m_volume / 10000.0, d->speakers};
    g_signal_connect_data(
        decoder.get(), "pad-added", G_CALLBACK(onDecodedPad), ctx,
        [](gpointer p, GClosure*) { delete static_cast<DecodeContext*>(p); }, GConnectFlags(0));
    addTo(d->pipeline.get(), {&decoder});
    // The file prerolls on its own: when it is ready the volume and the remembered rate are
    // applied (prerolled() follows); a file that cannot be rendered reports an error, as
    // does one that is not ready by the deadline. Nothing waits for it here.
    const GstStateChangeReturn ret = gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED);
    if (ret == GST_STATE_CHANGE_FAILURE) {
        QString why;
        {
            std::lock_guard lock(d->bus->m);
            why = d->bus->errorText;
        }
        clear();
        throw MediaError(why.isEmpty() ? "the file cannot be rendered" : why.toStdString());
    }
    d->prerolling = true;
    if (ret != GST_STATE_CHANGE_ASYNC) {
        prerollDone(d->generation);
        return;
    }
    const quint64 generation = d->generation;
    QTimer::singleShot(m_stopTimeoutMs, this, [this, generation] {
        if (generation == d->generation && d->prerolling)
            reportBusError(generation, {QStringLiteral("the file is not ready in time")});
    });
}

void FilterGraph::prerollDone(quint64 generation)
{
    if (generation != d->generation || !d->pipeline || !d->prerolling)
        return;
    d->prerolling = false;
    applyVolume();
    applyRate();
    Q_EMIT prerolled();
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

QString FilterGraph::outputFile() const
{
    return d->recording ? d->outputPath : QString();
}

bool FilterGraph::outputIdentity(quint64& device, quint64& inode) const
{
    return d->recording && d->outputLock.identity(device, inode);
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
    // The multiplexer writes its index and header only when the end of the stream reaches
    // it; a paused live source produces nothing, so let it run for that.
    if (GST_STATE_TARGET(pipe) != GST_STATE_PLAYING)
        gst_element_set_state(pipe, GST_STATE_PLAYING);
    d->bus->forget();
    gst_element_send_event(pipe, gst_event_new_eos());
    // The recording completes on its own, without holding anything up: its pipeline steps
    // aside and a fresh, stopped one takes its place. A deadline ends a stream that never
    // ends.
    Impl::Finishing f{std::move(d->pipeline), std::move(d->bus), d->generation, d->outputPath,
                      std::move(d->outputLock)};
    const quint64 generation = f.generation;
    d->finishing.push_back(std::move(f));
    QTimer::singleShot(m_stopTimeoutMs, this, [this, generation] {
        finishRecording(generation, "no end of stream in time");
    });
    d->forgetWiring();
    if (m_grabber)
        m_grabber->reset();
    newPipeline();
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

void FilterGraph::setVolume(int volume)
{
    m_volume = std::clamp(volume, 0, 10000);
    applyVolume();
}

void FilterGraph::applyVolume()
{
    if (!d->pipeline)
        return;
    ElementHandle volume =
        ElementHandle::adopt(gst_bin_get_by_name(GST_BIN(d->pipeline.get()), kVolumeName));
    if (volume)
        g_object_set(volume.get(), "volume", m_volume / 10000.0, nullptr);
}

void FilterGraph::setRate(double rate)
{
    m_rate = rate;
    applyRate();
}

bool FilterGraph::seekable() const
{
    // A flushing seek makes the file writer start its file over, and a live camera or
    // microphone has no position to go to: only a graph that renders a file is moved.
    return d->pipeline && !d->videoInBin && !d->audioInBin && !d->mux;
}

void FilterGraph::applyRate()
{
    // The framework refuses a zero rate (no seek event can carry it); it is remembered only.
    // A file not ready yet gets the rate once it is.
    if (!seekable() || m_rate == 0.0 || d->prerolling ||
        GST_STATE_TARGET(d->pipeline.get()) < GST_STATE_PAUSED)
        return;
    gint64 position = 0;
    if (!gst_element_query_position(d->pipeline.get(), GST_FORMAT_TIME, &position))
        position = 0;
    if (gst_element_seek(d->pipeline.get(), m_rate, GST_FORMAT_TIME,
                         GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                         GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE))
        d->sentRate = m_rate;
}

bool FilterGraph::queryPosition(qint64& current) const
{
    if (!d->pipeline)
        return false;
    // The picture's sink answers first when it is in this graph: the graph as a whole asks
    // every sink, and a file writer passes the question up through the whole recording
    // branch, which the 20 ms readout paid for at every tick.
    ElementHandle shown;
    if (m_grabber) {
        const std::shared_ptr<SampleGrabber::Impl>& grabber = m_grabber->impl();
        QMutexLocker locker(&grabber->lock);
        shown = grabber->shownSink;
    }
    const auto ask = [](GstElement* element, gint64& position) {
        return gst_element_query_position(element, GST_FORMAT_TIME, &position) && position >= 0;
    };
    gint64 position = -1;
    const bool sinkAnswered =
        shown &&
        gst_object_has_as_ancestor(GST_OBJECT(shown.get()), GST_OBJECT(d->pipeline.get())) &&
        ask(shown.get(), position);
    if (!sinkAnswered && !ask(d->pipeline.get(), position))
        return false;
    current = position / 100;
    return true;
}

qint64 FilterGraph::currentPosition() const
{
    qint64 current = 0;
    return queryPosition(current) ? current : 0;
}

qint64 FilterGraph::stopPosition() const
{
    gint64 duration = 0;
    if (!d->pipeline ||
        !gst_element_query_duration(d->pipeline.get(), GST_FORMAT_TIME, &duration) || duration < 0)
        return 0;
    return duration / 100;
}

void FilterGraph::setPositions(qint64 current)
{
    if (!seekable())
        return;
    const gint64 target = std::max<qint64>(current, 0) * 100;
    gst_element_seek(d->pipeline.get(), d->sentRate, GST_FORMAT_TIME,
                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), GST_SEEK_TYPE_SET,
                     target, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE);
}
