#include "media/SampleGrabber.h"

#include "media/MediaPrivate.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QMetaObject>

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
void SampleGrabber::Impl::push(GstSample* adopted)
{
    SampleHandle pulled = SampleHandle::adopt(adopted);
    // appsink reuses its sample object for the next buffer and cannot while we hold it; keep
    // a sample of our own over the same buffer and caps instead.
    SampleHandle sample = SampleHandle::adopt(gst_sample_new(
        gst_sample_get_buffer(pulled.get()), gst_sample_get_caps(pulled.get()), nullptr, nullptr));
    pulled.reset();
    QMutexLocker locker(&lock);
    std::swap(this->sample, sample);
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
    // `sample` now holds the previous frame and is released outside the GUI's view.
}

QImage SampleGrabber::currentImage() const
{
    SampleHandle sample;
    {
        QMutexLocker locker(&d->lock);
        sample = d->sample;
    }
    if (!sample)
        return {};
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
        return {};
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (!buffer)
        return {};
    // The image reads the mapped buffer in place; its cleanup unmaps it and lets go of the
    // sample, so the frame stays valid as long as any copy of the image lives.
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
        bits, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), stride,
        QImage::Format_BGR888,
        [](void* p) {
            auto* m = static_cast<Mapped*>(p);
            gst_video_frame_unmap(&m->frame);
            delete m;
        },
        mapped);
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
    {
        QMutexLocker locker(&d->lock);
        d->sample.reset();
        d->frames.store(0);
    }
    Q_EMIT frameReady(); // the window shows black again
}

namespace media
{

void ensureGst()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

namespace
{
// streaming thread
GstFlowReturn onNewSample(GstAppSink* sink, gpointer user)
{
    auto* grabber = static_cast<std::shared_ptr<SampleGrabber::Impl>*>(user);
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        (*grabber)->push(sample);
    return GST_FLOW_OK;
}

// streaming thread
GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer user)
{
    auto* grabber = static_cast<std::shared_ptr<SampleGrabber::Impl>*>(user);
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        (*grabber)->push(sample);
    return GST_FLOW_OK;
}
} // namespace

ElementHandle makeGrabberSink(const std::shared_ptr<SampleGrabber::Impl>& grabber, bool sync)
{
    ElementHandle sink = ElementHandle::adopt(gst_element_factory_make("appsink", nullptr));
    if (!sink)
        return sink;
    CapsHandle caps = CapsHandle::adopt(
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr));
    // One buffer, dropping older ones: the grabber never holds up the camera or a recording.
    g_object_set(sink.get(), "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, "sync",
                 sync ? TRUE : FALSE, "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    callbacks.new_preroll = onNewPreroll;
    gst_app_sink_set_callbacks(
        GST_APP_SINK(sink.get()), &callbacks, new std::shared_ptr<SampleGrabber::Impl>(grabber),
        [](gpointer p) { delete static_cast<std::shared_ptr<SampleGrabber::Impl>*>(p); });
    return sink;
}

} // namespace media
