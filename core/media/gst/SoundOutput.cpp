#include "core/media/gst/SoundOutput.h"

#include "core/media/MediaError.h"
#include "core/media/gst/MakeElement.h"
#include "core/media/gst/SoundPipeline.h"
#include "core/platform/Logging.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

namespace
{
// The speakers' own buffer: short, so that the sound keeps up with the picture (a pulse
// sink's default, 200 ms, would lag it visibly).
constexpr gint64 kSinkBufferUs = 60000;
constexpr gint64 kSinkLatencyUs = 10000;

void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    GObjectClass* klass = G_OBJECT_GET_CLASS(element);
    if (g_object_class_find_property(klass, "buffer-time") &&
        g_object_class_find_property(klass, "latency-time"))
        g_object_set(element, "buffer-time", kSinkBufferUs, "latency-time", kSinkLatencyUs,
                     nullptr);
}
} // namespace

struct SoundOutput::State : SoundPipeline {
    State() : SoundPipeline("vidorra-speakers") {}
    ElementHandle appsrc;
    CapsHandle caps; // streaming thread of the file only

    // streaming thread of the file: the sample as played, on to the speakers, unstamped, so
    // that it is heard as it comes.
    void push(GstSample* sample, const std::shared_ptr<State>& self)
    {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* sampleCaps = gst_sample_get_caps(sample);
        if (!buffer || !sampleCaps)
            return;
        if (!caps || !gst_caps_is_equal(caps.get(), sampleCaps)) {
            caps = CapsHandle::ref(sampleCaps);
            gst_app_src_set_caps(GST_APP_SRC(appsrc.get()), sampleCaps);
        }
        SoundPipeline::start(self);
        GstBuffer* out = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(out) = GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(appsrc.get()), out);
        noteSound();
    }
};

namespace
{
using StateRef = std::shared_ptr<SoundOutput::State>;

GstFlowReturn onSample(GstAppSink* sink, gpointer user)
{
    GstSample* raw = gst_app_sink_pull_sample(sink);
    if (!raw)
        return GST_FLOW_EOS;
    SampleHandle sample = SampleHandle::adopt(raw);
    const StateRef& state = *static_cast<StateRef*>(user);
    state->push(sample.get(), state);
    return GST_FLOW_OK;
}
} // namespace

SoundOutput::SoundOutput() : s(std::make_shared<State>())
{
    using media::make;
    s->appsrc = make("appsrc");
    // Half a second at most waits for the speakers: what a hung server cannot take is dropped,
    // the oldest first, and the file plays on.
    g_object_set(s->appsrc.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, "block", FALSE,
                 "max-bytes", guint64(96000), nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(s->appsrc.get()), "leaky-type"))
        gst_util_set_object_arg(G_OBJECT(s->appsrc.get()), "leaky-type", "downstream");
    ElementHandle convert = make("audioconvert");
    ElementHandle resample = make("audioresample");
    ElementHandle sink = make("autoaudiosink");
    g_signal_connect(s->pipeline.get(), "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
    for (const ElementHandle* e : {&s->appsrc, &convert, &resample, &sink})
        gst_bin_add(GST_BIN(s->pipeline.get()), e->get());
    if (!gst_element_link_many(s->appsrc.get(), convert.get(), resample.get(), sink.get(), nullptr))
        throw MediaError("the speakers cannot be linked");
}

SoundOutput::~SoundOutput()
{
    s->askStop();
}

ElementHandle SoundOutput::makeSink() const
{
    ElementHandle sink = ElementHandle::adopt(gst_element_factory_make("appsink", nullptr));
    if (!sink)
        return sink;
    // At the pace of the file's clock, as a sound card would take it. It takes no part in the
    // file's getting ready: the picture alone decides when a paused file runs again (a busy
    // machine could otherwise leave a resumed file waiting on the sound's branch).
    g_object_set(sink.get(), "sync", TRUE, "max-buffers", 8u, "drop", FALSE, "async", FALSE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new StateRef(s),
                               [](gpointer p) { delete static_cast<StateRef*>(p); });
    return sink;
}
