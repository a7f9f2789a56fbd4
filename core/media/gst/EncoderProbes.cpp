#include "core/media/gst/EncoderProbes.h"

#include "core/media/gst/GstHandle.h"
#include "core/platform/Logging.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

namespace media
{
namespace
{

struct EncoderState {
    std::mutex m;
    // the stamps
    std::deque<GstClockTime> pts;
    GstSegment segment{};
    bool haveSegment = false;
    // the ceiling: bytes the output may still take, refilled at the ceiling's rate
    double bytesPerSecond = 0;
    double credit = 0;
    GstClockTime lastInput = GST_CLOCK_TIME_NONE;
    GstHandle<GstBuffer> lastFrame; // the last frame handed on, to hand on again
    quint64 repeated = 0;
};

using Shared = std::shared_ptr<EncoderState>;

// streaming thread: the frame about to be encoded. Returns the buffer to pass on.
GstBuffer* holdToCeiling(EncoderState& s, GstBuffer* frame)
{
    const GstClockTime pts = GST_BUFFER_PTS(frame);
    double elapsed = 1.0 / 30;
    if (GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(s.lastInput) && pts > s.lastInput)
        elapsed = double(pts - s.lastInput) / GST_SECOND;
    if (GST_CLOCK_TIME_IS_VALID(pts))
        s.lastInput = pts;
    // One second's worth at most: a quiet minute does not buy a burst of noise.
    s.credit = std::min(s.credit + elapsed * s.bytesPerSecond, s.bytesPerSecond);
    if (s.credit >= 0 || !s.lastFrame) {
        s.lastFrame = GstHandle<GstBuffer>::ref(frame);
        return frame;
    }
    // The copy shares the last frame's memory; only the times are the new frame's.
    GstBuffer* again = gst_buffer_copy(s.lastFrame.get());
    GST_BUFFER_PTS(again) = GST_BUFFER_PTS(frame);
    GST_BUFFER_DTS(again) = GST_BUFFER_DTS(frame);
    GST_BUFFER_DURATION(again) = GST_BUFFER_DURATION(frame);
    GST_BUFFER_FLAG_UNSET(again, GST_BUFFER_FLAG_DISCONT);
    gst_buffer_unref(frame);
    ++s.repeated;
    return again;
}

// streaming thread
GstPadProbeReturn encoderInput(GstPad*, GstPadProbeInfo* info, gpointer user)
{
    EncoderState& s = **static_cast<Shared*>(user);
    std::lock_guard lock(s.m);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* frame = GST_PAD_PROBE_INFO_BUFFER(info);
        s.pts.push_back(GST_BUFFER_PTS(frame));
        if (s.bytesPerSecond > 0)
            GST_PAD_PROBE_INFO_DATA(info) = holdToCeiling(s, frame);
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &s.segment);
            s.haveSegment = true;
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            s.pts.clear();
            s.lastInput = GST_CLOCK_TIME_NONE;
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            // A frame of the old format must not be handed on in the new one.
            s.lastFrame.reset();
        }
    }
    return GST_PAD_PROBE_OK;
}

// streaming thread
GstPadProbeReturn encoderOutput(GstPad*, GstPadProbeInfo* info, gpointer user)
{
    EncoderState& s = **static_cast<Shared*>(user);
    std::lock_guard lock(s.m);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        s.credit -= double(gst_buffer_get_size(buffer));
        if (s.pts.empty())
            return GST_PAD_PROBE_OK;
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = s.pts.front();
        s.pts.pop_front();
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && s.haveSegment) {
            GstEvent* restored = gst_event_new_segment(&s.segment);
            gst_event_set_seqnum(restored, gst_event_get_seqnum(event));
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = restored;
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && s.repeated > 0) {
            qCDebug(lcMedia) << s.repeated << "frames were repeated to keep to the rate ceiling";
        }
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

void addEncoderProbes(GstElement* encoder, qint64 ceilingBitsPerSecond)
{
    auto state = std::make_shared<EncoderState>();
    state->bytesPerSecond = double(ceilingBitsPerSecond) / 8;
    state->credit = 0; // the first frame always goes; the rest earn their way
    const auto types = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM);
    auto destroy = [](gpointer p) { delete static_cast<Shared*>(p); };
    PadHandle sink = PadHandle::adopt(gst_element_get_static_pad(encoder, "sink"));
    PadHandle src = PadHandle::adopt(gst_element_get_static_pad(encoder, "src"));
    gst_pad_add_probe(sink.get(), types, encoderInput, new Shared(state), destroy);
    gst_pad_add_probe(src.get(), types, encoderOutput, new Shared(state), destroy);
}
} // namespace media
