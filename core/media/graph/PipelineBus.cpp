#include "core/media/graph/PipelineBus.h"

#include "core/media/graph/BusObserver.h"
#include "core/platform/Logging.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>

namespace
{
QString describe(GstMessage* message, void (*parse)(GstMessage*, GError**, gchar**),
                 QString* text = nullptr)
{
    GError* raw = nullptr;
    gchar* rawDebug = nullptr;
    parse(message, &raw, &rawDebug);
    GstHandle<GError> error = GstHandle<GError>::adopt(raw);
    GstHandle<gchar> debug = GstHandle<gchar>::adopt(rawDebug);
    const QString what = QString::fromUtf8(error ? error->message : "media error");
    if (text)
        *text = what;
    return QStringLiteral("%1: %2 | %3")
        .arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))), what,
             QString::fromUtf8(debug ? debug.get() : ""));
}

// Whether an error is a format that could not be agreed on: a stream that stopped for that
// reason (its flow return in the details, or in the debug text of older elements), or the
// error that says so.
bool failedNegotiation(GstMessage* message, const QString& full)
{
    GError* raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    GstHandle<GError> error = GstHandle<GError>::adopt(raw);
    if (error && error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_NEGOTIATION)
        return true;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    int flow = 0;
    if (details && gst_structure_get_int(details, "flow-return", &flow))
        return flow == GST_FLOW_NOT_NEGOTIATED;
    return full.contains(QLatin1String("not-negotiated"));
}

// Whether an error is the file writer's: the disk is full, the medium went away, the
// writer may not write. Those end a recording for a reason the user has to know.
void writerFault(GstMessage* message, BusError& error)
{
    GError* raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    GstHandle<GError> parsed = GstHandle<GError>::adopt(raw);
    GstObject* source = GST_MESSAGE_SRC(message);
    GstElementFactory* factory =
        source && GST_IS_ELEMENT(source) ? gst_element_get_factory(GST_ELEMENT(source)) : nullptr;
    const bool fileSink =
        factory &&
        g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "filesink") == 0;
    const bool writing =
        parsed && parsed->domain == GST_RESOURCE_ERROR &&
        (parsed->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT ||
         parsed->code == GST_RESOURCE_ERROR_WRITE ||
         parsed->code == GST_RESOURCE_ERROR_OPEN_WRITE || parsed->code == GST_RESOURCE_ERROR_SYNC ||
         parsed->code == GST_RESOURCE_ERROR_CLOSE);
    error.fromWriter = fileSink || writing;
    error.diskFull = parsed && parsed->domain == GST_RESOURCE_ERROR &&
                     parsed->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT;
}

// Hands a call for the owner to the GUI thread; dropped when the owner is gone by then.
template <typename F> void toOwner(PipelineBus& bus, F&& call)
{
    if (BusObserver* owner = bus.owner) {
        const quint64 generation = bus.generation;
        QMetaObject::invokeMethod(
            bus.context, [owner, generation, call] { call(owner, generation); },
            Qt::QueuedConnection);
    }
}

// streaming thread (or the calling thread during a state change)
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer user)
{
    PipelineBus& bus = *static_cast<std::shared_ptr<PipelineBus>*>(user)->get();
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS: {
        std::lock_guard lock(bus.m);
        bus.eos = true;
        bus.cv.notify_all();
        toOwner(bus, [](BusObserver* o, quint64 gen) { o->busEndOfStream(gen); });
        break;
    }
    case GST_MESSAGE_ERROR: {
        BusError error;
        const QString full = describe(message, gst_message_parse_error, &error.text);
        writerFault(message, error);
        qCWarning(lcMedia).noquote() << "error from" << full;
        std::lock_guard lock(bus.m);
        const bool first = !bus.error;
        bus.error = true;
        if (first) {
            bus.errorText = error.text;
            bus.notNegotiated = failedNegotiation(message, full);
            bus.errorSource = GstHandle<GstObject>::ref(GST_MESSAGE_SRC(message));
        }
        bus.cv.notify_all();
        if (first)
            toOwner(bus, [error](BusObserver* o, quint64 gen) { o->busError(gen, error); });
        break;
    }
    case GST_MESSAGE_WARNING:
        qCWarning(lcMedia).noquote()
            << "warning from" << describe(message, gst_message_parse_warning);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        // Only the pipeline's own: the whole graph is ready.
        if (GST_MESSAGE_SRC(message) && GST_IS_PIPELINE(GST_MESSAGE_SRC(message))) {
            std::lock_guard lock(bus.m);
            toOwner(bus, [](BusObserver* o, quint64 gen) { o->busPrerolled(gen); });
        }
        break;
    case GST_MESSAGE_LATENCY: {
        // A live element's latency changed: the pipeline is to settle it again.
        std::lock_guard lock(bus.m);
        toOwner(bus, [](BusObserver* o, quint64 gen) { o->busLatencyChanged(gen); });
        break;
    }
    default:
        break;
    }
    // Everything is handled here; nothing piles up on the bus. A dropped message is the
    // handler's to release: each one holds its source, and the pipeline would never go.
    gst_message_unref(message);
    return GST_BUS_DROP;
}
} // namespace

std::shared_ptr<PipelineBus> PipelineBus::watch(GstElement* pipeline, BusObserver* owner,
                                                QObject* context, quint64 generation)
{
    auto state = std::make_shared<PipelineBus>();
    state->owner = owner;
    state->context = context;
    state->generation = generation;
    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(
        bus.get(), onBusMessage, new std::shared_ptr<PipelineBus>(state),
        [](gpointer p) { delete static_cast<std::shared_ptr<PipelineBus>*>(p); });
    return state;
}

void PipelineBus::release(GstElement* pipeline)
{
    {
        std::lock_guard lock(m);
        owner = nullptr;
    }
    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

bool PipelineBus::waitForEnd(int ms)
{
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return eos || error; });
}

void PipelineBus::forget()
{
    std::lock_guard lock(m);
    eos = error = notNegotiated = false;
    errorText.clear();
    errorSource.reset();
}
