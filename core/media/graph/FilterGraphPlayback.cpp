#include "core/media/graph/FilterGraph.h"

#include "core/media/graph/FilterGraphImpl.h"
#include "core/media/gst/SampleGrabberPrivate.h"
#include "core/platform/Logging.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

using media::addTo;
using media::make;

namespace
{

constexpr const char* kVolumeName = "vidorra-volume";

struct DecodeContext {
    GstElement* pipeline; // not owned: the pipeline owns the decoder that calls back
    std::shared_ptr<SampleGrabber::Impl> grabber;
    quint64 feed; // the grabber's feed when the file was rendered
    double volume;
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
        ok = add("queue") && add("audioconvert") && add("audioresample") && add("volume") &&
             add("autoaudiosink");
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
    auto* ctx =
        new DecodeContext{d->pipeline.get(), m_grabber ? m_grabber->impl() : nullptr,
                          m_grabber ? m_grabber->impl()->currentFeed() : 0, m_volume / 10000.0};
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
    // branch, a cost the 20 ms readout would pay at every tick.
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
