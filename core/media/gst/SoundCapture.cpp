#include "core/media/gst/SoundCapture.h"

#include "core/media/MediaError.h"
#include "core/media/gst/MakeElement.h"
#include "core/media/gst/PipeWireServer.h"
#include "core/media/gst/SoundPipeline.h"
#include "core/platform/Logging.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace
{
// A stamp farther than this from the moment a buffer arrives is not believed: some sources
// stamp on a clock of their own, or not at all.
constexpr GstClockTime kStampSlack = GST_SECOND;
// How far the sound's run may stray from the source's own time before it starts anew.
constexpr GstClockTime kRunSlack = 250 * GST_MSECOND;
} // namespace

struct SoundCapture::State : SoundPipeline {
    State() : SoundPipeline("vidorra-sound") {}
    ElementHandle into; // the recording's appsrc
    int rate = 48000;
    int frameBytes = 4;
    std::atomic<bool> loggedFirst{false};
    // Streaming thread of the device only: the sound is stamped as one continuous run from
    // where it began, by its sample count. A server delivers in bursts and a source's own
    // stamps jump as it follows the clock; stamped as they came, the mixer would take either
    // for a gap. Only a run that strays far from the source's time starts anew.
    GstClockTime runStart = GST_CLOCK_TIME_NONE;
    guint64 runFrames = 0;

    // streaming thread of the device: its sound, moved onto the recording's timeline.
    void deliver(GstSample* sample)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!buffer)
            return;
        noteSound();
        GstClock* clock = gst_element_get_clock(pipeline.get());
        if (!clock)
            return;
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        const GstClockTime base = gst_element_get_base_time(pipeline.get());
        const GstClockTime duration =
            GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
        GstClockTime at =
            GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) + base : GST_CLOCK_TIME_NONE;
        if (!GST_CLOCK_TIME_IS_VALID(at) || at > now + kStampSlack || at + kStampSlack < now)
            at = now > duration ? now - duration : 0; // when it was heard, near enough
        const GstClockTime inRun =
            GST_CLOCK_TIME_IS_VALID(runStart)
                ? runStart + gst_util_uint64_scale(runFrames, GST_SECOND, guint64(rate))
                : GST_CLOCK_TIME_NONE;
        if (!GST_CLOCK_TIME_IS_VALID(inRun) || inRun > at + kRunSlack || inRun + kRunSlack < at) {
            if (GST_CLOCK_TIME_IS_VALID(inRun))
                qCDebug(lcMedia) << "the recording's sound starts a new run, off by"
                                 << (qint64(inRun) - qint64(at)) / 1000000 << "ms";
            runStart = at;
            runFrames = 0;
        } else {
            at = inRun;
        }
        runFrames += gst_buffer_get_size(buffer) / guint64(std::max(frameBytes, 1));
        // The recording's running time, once it runs: both pipelines keep the system clock.
        GstElement* appsrc = into.get();
        GST_OBJECT_LOCK(appsrc);
        const bool playing = GST_STATE(appsrc) == GST_STATE_PLAYING;
        const GstClockTime recordingBase = GST_ELEMENT_CAST(appsrc)->base_time;
        GST_OBJECT_UNLOCK(appsrc);
        if (!playing || at < recordingBase)
            return;
        GstBuffer* out = gst_buffer_copy(buffer); // shares the samples
        GST_BUFFER_PTS(out) = at - recordingBase;
        GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_FLAG_UNSET(out, GST_BUFFER_FLAG_DISCONT);
        gst_app_src_push_buffer(GST_APP_SRC(appsrc), out);
        if (!loggedFirst.exchange(true))
            qCDebug(lcMedia) << "the recording's sound flows";
    }
};

namespace
{
GstFlowReturn onSample(GstAppSink* sink, gpointer user)
{
    GstSample* raw = gst_app_sink_pull_sample(sink);
    if (!raw)
        return GST_FLOW_EOS;
    SampleHandle sample = SampleHandle::adopt(raw);
    static_cast<SoundCapture::State*>(user)->deliver(sample.get());
    return GST_FLOW_OK;
}
} // namespace

SoundCapture::SoundCapture(ElementHandle source, CapsHandle format, ElementHandle into,
                           ElementHandle recording)
    : s(std::make_shared<State>())
{
    using media::make;
    s->into = std::move(into);
    if (format && !gst_caps_is_empty(format.get())) {
        int channels = 2;
        const GstStructure* f = gst_caps_get_structure(format.get(), 0);
        gst_structure_get_int(f, "rate", &s->rate);
        gst_structure_get_int(f, "channels", &channels);
        s->frameBytes = 2 * channels; // 16-bit samples
    }
    if (!source || !format)
        throw MediaError("no sound pipeline can be made");
    ElementHandle convert = make("audioconvert");
    ElementHandle resample = make("audioresample");
    ElementHandle filter = make("capsfilter");
    ElementHandle sink = make("appsink");
    g_object_set(filter.get(), "caps", format.get(), nullptr);
    // Never waits for anyone: the recording is fed as the sound comes, and a recording that
    // cannot take it loses the newest, not the device its pace.
    g_object_set(sink.get(), "sync", FALSE, "max-buffers", 32u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, s.get(), nullptr);
    for (const ElementHandle* e : {&source, &convert, &resample, &filter, &sink})
        gst_bin_add(GST_BIN(s->pipeline.get()), e->get());
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), filter.get(),
                               sink.get(), nullptr))
        throw MediaError("the sound device cannot be linked");
    // One clock for both pipelines, so that the sound's stamps mean the same moments as the
    // picture's.
    if (recording) {
        GstClock* system = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(recording.get()), system);
        gst_object_unref(system);
    }
}

SoundCapture::~SoundCapture()
{
    s->askStop();
}

void SoundCapture::start()
{
    SoundPipeline::start(s);
}

SoundCapture::Status SoundCapture::status() const
{
    Status status;
    status.delivered = s->delivered;
    status.sinceLastMs = media::steadyNowMs() - s->lastMs;
    status.failed = s->failed(&status.sinceFailureMs, &status.why);
    return status;
}

namespace media
{

namespace
{
// The value of an integer field nearest `wanted`: itself when fixed, else from its range or
// list.
int nearest(const GstStructure* s, const char* field, int wanted)
{
    const GValue* v = s ? gst_structure_get_value(s, field) : nullptr;
    if (!v)
        return wanted;
    if (G_VALUE_HOLDS_INT(v))
        return g_value_get_int(v);
    GstStructure* copy = gst_structure_copy(s);
    int out = wanted;
    if (!gst_structure_fixate_field_nearest_int(copy, field, wanted) ||
        !gst_structure_get_int(copy, field, &out))
        out = wanted;
    gst_structure_free(copy);
    return out;
}
} // namespace

CapsHandle recordedSoundFormat(GstCaps* listed)
{
    const GstStructure* first =
        listed && !gst_caps_is_empty(listed) ? gst_caps_get_structure(listed, 0) : nullptr;
    const int rate = std::clamp(nearest(first, "rate", 48000), 8000, 192000);
    const int channels = std::clamp(nearest(first, "channels", 2), 1, 8);
    return CapsHandle::adopt(gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
        "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr));
}

} // namespace media

namespace media
{

ElementHandle addSoundBranch(GstElement* pipeline, GstElement* mux, GstCaps* format)
{
    int rate = 48000;
    int channels = 2;
    const GstStructure* s = gst_caps_get_structure(format, 0);
    gst_structure_get_int(s, "rate", &rate);
    gst_structure_get_int(s, "channels", &channels);
    ElementHandle appsrc = make("appsrc");
    // A second of sound at most waits in it: what a stalled recording cannot take is dropped
    // (the oldest first), never held against the device.
    g_object_set(appsrc.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", format,
                 "do-timestamp", FALSE, "block", FALSE, "max-bytes",
                 guint64(rate) * guint64(channels) * 2u, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(appsrc.get()), "leaky-type"))
        gst_util_set_object_arg(G_OBJECT(appsrc.get()), "leaky-type", "downstream");
    ElementHandle silence = make("audiotestsrc");
    g_object_set(silence.get(), "is-live", TRUE, "samplesperbuffer", std::max(rate / 50, 1),
                 nullptr);
    gst_util_set_object_arg(G_OBJECT(silence.get()), "wave", "silence");
    ElementHandle silenceFormat = make("capsfilter");
    g_object_set(silenceFormat.get(), "caps", format, nullptr);
    // A queue behind each live source gives the mixer room to wait: without one the sources'
    // latencies cannot be met (their most is less than their least) and the mixer stops
    // timing out, so the track would stall with the device.
    const auto makeQueue = [] {
        ElementHandle queue = make("queue");
        g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     guint64(GST_SECOND), nullptr);
        return queue;
    };
    ElementHandle deviceQueue = makeQueue();
    ElementHandle silenceQueue = makeQueue();
    ElementHandle mixer = make("audiomixer");
    // The device's sound reaches the recording a little after it was heard (the server's
    // fragments, a thread in between); the mixer waits that long for it.
    g_object_set(mixer.get(), "latency", guint64(300 * GST_MSECOND), nullptr);
    ElementHandle mixed = make("capsfilter");
    g_object_set(mixed.get(), "caps", format, nullptr);
    ElementHandle queue = make("queue");
    g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(3 * GST_SECOND), nullptr);
    for (const ElementHandle* e :
         {&appsrc, &deviceQueue, &silence, &silenceFormat, &silenceQueue, &mixer, &mixed, &queue})
        gst_bin_add(GST_BIN(pipeline), e->get());
    if (!gst_element_link_many(silence.get(), silenceFormat.get(), silenceQueue.get(), mixer.get(),
                               mixed.get(), queue.get(), nullptr) ||
        !gst_element_link_many(appsrc.get(), deviceQueue.get(), mixer.get(), nullptr))
        throw MediaError("the sound branch cannot be linked");
    PadHandle sink = PadHandle::adopt(gst_element_request_pad_simple(mux, "audio_%u"));
    PadHandle src = PadHandle::adopt(gst_element_get_static_pad(queue.get(), "src"));
    if (!sink || !src || gst_pad_link(src.get(), sink.get()) != GST_PAD_LINK_OK)
        throw MediaError("the multiplexer refuses the stream");
    return appsrc;
}

ElementHandle soundSourceFor(GstDevice* device)
{
    const bool pipeWire = QByteArray(G_OBJECT_TYPE_NAME(device)).contains("PipeWire");
    if (pipeWire && pulseServerAnswers()) {
        GstHandle<GstStructure> props =
            GstHandle<GstStructure>::adopt(gst_device_get_properties(device));
        const gchar* node = props ? gst_structure_get_string(props.get(), "node.name") : nullptr;
        ElementHandle pulse =
            node ? ElementHandle::adopt(gst_element_factory_make("pulsesrc", nullptr))
                 : ElementHandle();
        if (pulse) {
            g_object_set(pulse.get(), "device", node, nullptr);
            return pulse;
        }
    }
    ElementHandle element = ElementHandle::adopt(gst_device_create_element(device, nullptr));
    // Without a server of PulseAudio's kind, PipeWire's own source it is: its buffers are
    // stamped as they come.
    if (element && pipeWire &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element.get()), "do-timestamp"))
        g_object_set(element.get(), "do-timestamp", TRUE, nullptr);
    return element;
}

} // namespace media
