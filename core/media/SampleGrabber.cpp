#include "core/media/SampleGrabber.h"

#include "core/media/gst/SampleGrabberPrivate.h"
#include "core/platform/Logging.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QMetaObject>

namespace
{

// The caps the grabber's size filter passes: 32-bit pixels that QImage::Format_RGB32 reads
// in place (BGRx in memory on little-endian machines), at `size` when one is given.
CapsHandle shownCaps(const QSize& size)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRx" : "xRGB", nullptr);
    if (!size.isEmpty())
        gst_caps_set_simple(caps, "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
                            size.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    return CapsHandle::adopt(caps);
}

// A QImage over a sample's mapped buffer; its cleanup unmaps it and lets go of the sample,
// so the pixels stay valid as long as any copy of the image lives.
// `known`: the sample's layout when it has been read already.
QImage wrapSample(const SampleHandle& sample, GstVideoFormat expected, QImage::Format format,
                  const GstVideoInfo* known = nullptr)
{
    GstVideoInfo info;
    if (known)
        info = *known;
    if (!sample ||
        (!known && !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))) ||
        GST_VIDEO_INFO_FORMAT(&info) != expected)
        return {};
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (!buffer)
        return {};
    struct Mapped {
        SampleHandle sample;
        GstVideoFrame frame;
    };
    auto* mapped = new Mapped{sample, {}};
    if (!gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        delete mapped;
        return {};
    }
    const auto* bits = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
    return QImage(
        bits, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), stride, format,
        [](void* p) {
            auto* m = static_cast<Mapped*>(p);
            gst_video_frame_unmap(&m->frame);
            delete m;
        },
        mapped);
}

} // namespace

SampleGrabber::SampleGrabber() : d(std::make_shared<Impl>())
{
    d->owner = this;
}

SampleGrabber::~SampleGrabber()
{
    QMutexLocker locker(&d->lock);
    d->owner = nullptr; // a pipeline still running keeps the Impl, never this object
}

// streaming thread
void SampleGrabber::Impl::push(GstSample* adopted, quint64 fromFeed)
{
    SampleHandle pulled = SampleHandle::adopt(adopted);
    // appsink reuses its sample object for the next buffer and cannot while we hold it; keep
    // a sample of our own over the same buffer and caps instead.
    SampleHandle sample = SampleHandle::adopt(gst_sample_new(
        gst_sample_get_buffer(pulled.get()), gst_sample_get_caps(pulled.get()), nullptr, nullptr));
    pulled.reset();
    QMutexLocker locker(&lock);
    if (fromFeed != feed)
        return; // a graph the grabber left: its frame would stand where black belongs
    std::swap(this->sample, sample);
    // The layout is read from the caps when they change, not at every paint.
    GstCaps* caps = gst_sample_get_caps(this->sample.get());
    if (caps != sampleCaps.get()) {
        sampleCaps = CapsHandle::ref(caps);
        sampleInfoValid = caps && gst_video_info_from_caps(&sampleInfo, caps);
    }
    frames.fetch_add(1, std::memory_order_relaxed);
    if (owner && !pending.exchange(true)) {
        SampleGrabber* target = owner;
        // The context object drops the call when the grabber is gone before it is delivered.
        QMetaObject::invokeMethod(
            target,
            [target] {
                target->d->pending.store(false);
                Q_EMIT target->frameReady();
            },
            Qt::QueuedConnection);
    }
    locker.unlock();
    // `sample` now holds the previous frame and is released outside the lock.
}

// streaming thread
void SampleGrabber::Impl::announceCaps(GstCaps* caps, quint64 fromFeed)
{
    CapsHandle announced = CapsHandle::ref(caps);
    QMutexLocker locker(&lock);
    if (fromFeed == feed)
        std::swap(incomingCaps, announced);
}

// streaming thread: only a reference is taken; the pixels are converted for a snapshot only.
void SampleGrabber::Impl::keepFull(GstBuffer* buffer, quint64 fromFeed)
{
    GstHandle<GstBuffer> kept = GstHandle<GstBuffer>::ref(buffer);
    QMutexLocker locker(&lock);
    if (fromFeed != feed)
        return;
    std::swap(full, kept);
    if (fullCaps.get() != incomingCaps.get()) {
        fullCaps = incomingCaps;
        GstVideoInfo info;
        frameSize = fullCaps && gst_video_info_from_caps(&info, fullCaps.get())
                        ? QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info))
                        : QSize();
    }
}

QImage SampleGrabber::currentImage() const
{
    SampleHandle sample;
    {
        QMutexLocker locker(&d->lock);
        if (d->full && d->fullCaps)
            sample = SampleHandle::adopt(
                gst_sample_new(d->full.get(), d->fullCaps.get(), nullptr, nullptr));
        else
            sample = d->sample;
    }
    if (!sample)
        return {};
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
        return {};
    switch (GST_VIDEO_INFO_FORMAT(&info)) {
    case GST_VIDEO_FORMAT_BGR:
        return wrapSample(sample, GST_VIDEO_FORMAT_BGR, QImage::Format_BGR888);
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_BGRA:
        if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
            return wrapSample(sample, GST_VIDEO_INFO_FORMAT(&info), QImage::Format_RGB32)
                .convertToFormat(QImage::Format_BGR888);
        break;
    default:
        break;
    }
    // Anything else (the camera's YUV above all) is converted now, once per snapshot.
    CapsHandle bgr = CapsHandle::adopt(gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
        GST_VIDEO_INFO_WIDTH(&info), "height", G_TYPE_INT, GST_VIDEO_INFO_HEIGHT(&info), nullptr));
    GError* rawError = nullptr;
    SampleHandle converted = SampleHandle::adopt(
        gst_video_convert_sample(sample.get(), bgr.get(), 5 * GST_SECOND, &rawError));
    GstHandle<GError> error = GstHandle<GError>::adopt(rawError);
    if (!converted) {
        qCWarning(lcMedia) << "the frame cannot be converted for a snapshot:"
                           << (error ? error->message : "no reason given");
        return {};
    }
    return wrapSample(converted, GST_VIDEO_FORMAT_BGR, QImage::Format_BGR888);
}

QImage SampleGrabber::shownImage() const
{
    SampleHandle sample;
    GstVideoInfo info;
    {
        QMutexLocker locker(&d->lock);
        if (!d->sampleInfoValid)
            return {};
        sample = d->sample;
        info = d->sampleInfo;
    }
    return wrapSample(
        sample, Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB,
        QImage::Format_RGB32, &info);
}

QSize SampleGrabber::frameSize() const
{
    QMutexLocker locker(&d->lock);
    return d->frameSize;
}

void SampleGrabber::setShownSize(const QSize& size)
{
    ElementHandle filter;
    {
        QMutexLocker locker(&d->lock);
        if (d->shownSize == size)
            return;
        d->shownSize = size;
        filter = d->shownFilter;
    }
    qCDebug(lcMedia) << "picture asked for at" << size;
    // The size filter asks the converter upstream to negotiate anew; the next frame has it.
    if (filter)
        g_object_set(filter.get(), "caps", shownCaps(size).get(), nullptr);
}

bool SampleGrabber::hasFrame() const
{
    QMutexLocker locker(&d->lock);
    return static_cast<bool>(d->sample);
}

quint64 SampleGrabber::frameCount() const
{
    return d->frames.load();
}

void SampleGrabber::reset()
{
    // Released outside the lock, as the streaming thread releases what it replaces.
    SampleHandle sample;
    GstHandle<GstBuffer> full;
    {
        QMutexLocker locker(&d->lock);
        ++d->feed;
        std::swap(sample, d->sample);
        std::swap(full, d->full);
        d->incomingCaps.reset();
        d->shownFilter.reset();
        d->shownSink.reset();
        d->sampleCaps.reset();
        d->sampleInfoValid = false;
        d->fullCaps.reset();
        d->frameSize = QSize();
        d->frames.store(0);
    }
    Q_EMIT frameReady(); // the window shows black again
}

namespace media
{

namespace
{
using GrabberRef = std::shared_ptr<SampleGrabber::Impl>;

// What a grabber sink's callbacks hold: the grabber, and the feed the sink belongs to.
struct Feed {
    GrabberRef grabber;
    quint64 feed;
    static void destroy(gpointer p) { delete static_cast<Feed*>(p); }
};

// streaming thread
GstFlowReturn onNewSample(GstAppSink* sink, gpointer user)
{
    auto* feed = static_cast<Feed*>(user);
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        feed->grabber->push(sample, feed->feed);
    return GST_FLOW_OK;
}

// streaming thread
GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer user)
{
    auto* feed = static_cast<Feed*>(user);
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        feed->grabber->push(sample, feed->feed);
    return GST_FLOW_OK;
}

// streaming thread: what enters the grabber, ahead of the scaling.
GstPadProbeReturn onIncoming(GstPad*, GstPadProbeInfo* info, gpointer user)
{
    auto* feed = static_cast<Feed*>(user);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        feed->grabber->keepFull(GST_PAD_PROBE_INFO_BUFFER(info), feed->feed);
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            feed->grabber->announceCaps(caps, feed->feed);
        }
    }
    return GST_PAD_PROBE_OK;
}

ElementHandle makeElement(const char* factory)
{
    return ElementHandle::adopt(gst_element_factory_make(factory, nullptr));
}
} // namespace

ElementHandle makeGrabberSink(const GrabberRef& grabber, quint64 feed, bool sync)
{
    ElementHandle bin = ElementHandle::adopt(gst_bin_new(nullptr));
    ElementHandle convert = makeElement("videoconvertscale");
    ElementHandle filter = makeElement("capsfilter");
    ElementHandle sink = makeElement("appsink");
    if (!bin || !convert || !filter || !sink)
        return {};
    QSize shown;
    {
        QMutexLocker locker(&grabber->lock);
        shown = grabber->shownSize;
        // A sink of a graph the grabber left (a file's stream found late) takes no part.
        if (feed == grabber->feed) {
            grabber->shownFilter = filter;
            grabber->shownSink = sink;
        }
    }
    g_object_set(filter.get(), "caps", shownCaps(shown).get(), nullptr);
    // Scaling and converting in one pass otherwise resamples the chroma on every line, which
    // cost more than the decoding of a 640x480 recording; each pixel takes its nearest chroma
    // sample instead, as the plain YUV to RGB conversions do.
    gst_util_set_object_arg(G_OBJECT(convert.get()), "chroma-mode", "none");
    // One buffer, dropping older ones: the grabber never holds up the camera or a recording.
    g_object_set(sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", sync ? TRUE : FALSE,
                 "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    callbacks.new_preroll = onNewPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new Feed{grabber, feed},
                               Feed::destroy);
    // The bin takes references of its own; the handles keep theirs until they go.
    gst_bin_add_many(GST_BIN(bin.get()), convert.get(), filter.get(), sink.get(), nullptr);
    if (!gst_element_link_many(convert.get(), filter.get(), sink.get(), nullptr))
        return {};
    PadHandle target = PadHandle::adopt(gst_element_get_static_pad(convert.get(), "sink"));
    gst_pad_add_probe(
        target.get(),
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        onIncoming, new Feed{grabber, feed}, Feed::destroy);
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
    return bin;
}

} // namespace media
