#include "core/media/gst/EncoderThreads.h"

#include "core/media/gst/GstHandle.h"

#include <gst/video/video.h>

namespace
{

constexpr int kLargestSingleThreadArea = 1280 * 720;

// streaming thread: the caps reach the encoder after the probe, so the setting is in place
// when the codec is opened for them.
GstPadProbeReturn onCaps(GstPad*, GstPadProbeInfo* info, gpointer user)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    GstVideoInfo video;
    if (!caps || !gst_video_info_from_caps(&video, caps))
        return GST_PAD_PROBE_OK;
    const bool large =
        GST_VIDEO_INFO_WIDTH(&video) * GST_VIDEO_INFO_HEIGHT(&video) > kLargestSingleThreadArea;
    // 0: as many as the codec finds cores for; 1: one.
    gst_util_set_object_arg(G_OBJECT(user), "threads", large ? "0" : "1");
    return GST_PAD_PROBE_OK;
}

} // namespace

namespace media
{

void threadsForLargePictures(GstElement* encoder)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), "threads"))
        return;
    PadHandle sink = PadHandle::adopt(gst_element_get_static_pad(encoder, "sink"));
    if (!sink)
        return;
    // The pad belongs to the encoder, which outlives its probes: no reference is held.
    gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onCaps, encoder, nullptr);
}

} // namespace media
