#include "core/media/gst/DeviceProviders.h"

#include "core/media/DeviceWatch.h"
#include "core/media/MediaInit.h"
#include "core/media/gst/PipeWireServer.h"
#include "core/platform/Logging.h"

#include <QByteArray>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;
using ProviderHandle = GstHandle<GstDeviceProvider>;
using Task = std::function<void(GstDeviceProvider*)>;

constexpr auto kPipeWireFactory = "pipewiredeviceprovider";

// One provider factory. Every call into its provider runs on the slot's own thread, one at a
// time and in the order posted: the provider is a process-wide singleton whose probe, start
// and stop share one lock, so a call stuck in it would hold up any other thread that touched
// it. The thread lives as long as the process and is never joined.
class Slot
{
public:
    explicit Slot(QByteArray factory) : name(std::move(factory)) {}
    const QByteArray name;

    // Whether a call runs or waits to run.
    bool busy() const
    {
        std::lock_guard lock(m);
        return running || !tasks.empty();
    }

    // Whether a call has been running for longer than `ms`.
    bool stuckFor(int ms) const
    {
        std::lock_guard lock(m);
        return running && Clock::now() - since > std::chrono::milliseconds(ms);
    }

    void post(Task task)
    {
        std::lock_guard lock(m);
        tasks.push_back(std::move(task));
        if (!threadUp) {
            threadUp = true;
            std::thread([this] { loop(); }).detach();
        }
        cv.notify_one();
    }

    // Watching, guarded by m: whether the provider is to be started, and whether a task that
    // brings it there, or one that asks a provider that cannot tell of changes, is queued.
    bool wanted = false;
    bool reconcileQueued = false;
    bool pollQueued = false;

    // Slot thread only.
    bool started = false;
    gulong busHandler = 0;
    QByteArray fingerprint;
    bool fingerprinted = false;

    // GUI thread only: the stuck call was reported.
    bool reportedStuck = false;
    // GUI thread only: the provider has answered a listing before, so its probe is warm.
    bool answeredOnce = false;

    std::mutex& mutex() const { return m; }

private:
    void loop();

    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<Task> tasks;  // guarded by m
    bool running = false;    // guarded by m
    Clock::time_point since; // guarded by m
    bool threadUp = false;   // guarded by m
    ProviderHandle provider; // slot thread only
    bool loaded = false;     // slot thread only
};

// The process's slots and watchers. Made once and never destroyed: slot threads may still be
// stuck in a provider when the program ends.
class Registry
{
public:
    Slot& slot(const QByteArray& factory)
    {
        std::lock_guard lock(m);
        auto it = slots.find(factory);
        if (it == slots.end())
            it = slots.emplace(factory, std::make_unique<Slot>(factory)).first;
        return *it->second;
    }

    // Any thread: tells every watcher that the devices may have changed.
    void announce()
    {
        std::lock_guard lock(m);
        for (DeviceWatch* w : watchers)
            QMetaObject::invokeMethod(
                w, [w] { w->poke(); }, Qt::QueuedConnection);
    }

    // GUI thread.
    void addWatcher(DeviceWatch* w);
    void removeWatcher(DeviceWatch* w);
    void poll();
    // Waits up to `ms` for what was posted so far to the slots that are not stuck.
    void settle(int ms);

private:
    void reconcile(bool watching);

    std::mutex m;
    std::map<QByteArray, std::unique_ptr<Slot>> slots; // guarded by m
    std::vector<DeviceWatch*> watchers;                // guarded by m
    bool pipeWireAnswered = false;                     // GUI thread
};

Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

void Slot::loop()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m);
            cv.wait(lock, [this] { return !tasks.empty(); });
            task = std::move(tasks.front());
            tasks.pop_front();
            running = true;
            since = Clock::now();
        }
        if (!loaded) {
            loaded = true;
            provider =
                ProviderHandle::adopt(gst_device_provider_factory_get_by_name(name.constData()));
        }
        task(provider.get());
        bool late = false;
        {
            std::lock_guard lock(m);
            running = false;
            late =
                Clock::now() - since > std::chrono::milliseconds(media::kDeviceListingDeadlineMs);
        }
        // A provider that was left out answers again: the lists may take its devices now.
        if (late)
            registry().announce();
    }
}

// streaming side of a provider (its own threads, or the default main context)
void onProviderMessage(GstBus*, GstMessage* message, gpointer)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
    case GST_MESSAGE_DEVICE_REMOVED:
    case GST_MESSAGE_DEVICE_CHANGED:
        registry().announce();
        break;
    default:
        break;
    }
}

// Slot thread: starts or stops the provider as the watchers want it. Only providers that can
// tell of changes are started: a started provider lists what it had at its start from then
// on, which for one that cannot tell of changes would be a list that never changes.
void reconcileTask(Slot& slot, GstDeviceProvider* provider)
{
    bool wanted = false;
    {
        std::lock_guard lock(slot.mutex());
        wanted = slot.wanted;
        slot.reconcileQueued = false;
    }
    if (!provider || wanted == slot.started || !gst_device_provider_can_monitor(provider))
        return;
    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_device_provider_get_bus(provider));
    if (wanted) {
        // The signal, not a sync handler of our own, so a device monitor elsewhere in the
        // process still hears the same bus.
        gst_bus_enable_sync_message_emission(bus.get());
        slot.busHandler =
            g_signal_connect(bus.get(), "sync-message", G_CALLBACK(onProviderMessage), nullptr);
        slot.started = gst_device_provider_start(provider);
        if (!slot.started) {
            g_signal_handler_disconnect(bus.get(), slot.busHandler);
            gst_bus_disable_sync_message_emission(bus.get());
            slot.busHandler = 0;
        } else {
            registry().announce();
        }
        return;
    }
    gst_device_provider_stop(provider);
    g_signal_handler_disconnect(bus.get(), slot.busHandler);
    gst_bus_disable_sync_message_emission(bus.get());
    slot.busHandler = 0;
    slot.started = false;
}

// Slot thread: a provider that cannot tell of changes is asked what it lists, and a change
// from the last answer is news. One that can, and could not be started (its sound server was
// not there), is tried again instead.
void pollTask(Slot& slot, GstDeviceProvider* provider)
{
    bool wanted = false;
    {
        std::lock_guard lock(slot.mutex());
        wanted = slot.wanted;
        slot.pollQueued = false;
    }
    if (!provider || slot.started)
        return;
    if (wanted && gst_device_provider_can_monitor(provider)) {
        // Not asked instead: without its server there is nothing to list, and PulseAudio's
        // probe without a server leaves three descriptors open each time (gst-plugins-good
        // 1.22).
        reconcileTask(slot, provider);
        return;
    }
    QByteArray print;
    GList* devices = gst_device_provider_get_devices(provider);
    for (GList* it = devices; it; it = it->next) {
        GstDevice* device = GST_DEVICE(it->data);
        GstHandle<gchar> name = GstHandle<gchar>::adopt(gst_device_get_display_name(device));
        GstHandle<GstStructure> props =
            GstHandle<GstStructure>::adopt(gst_device_get_properties(device));
        GstHandle<gchar> text =
            GstHandle<gchar>::adopt(props ? gst_structure_to_string(props.get()) : nullptr);
        print += QByteArray(name.get()) + '\x1f' + QByteArray(text.get()) + '\x1e';
    }
    g_list_free_full(devices, gst_object_unref);
    const bool changed = slot.fingerprinted && print != slot.fingerprint;
    slot.fingerprint = print;
    slot.fingerprinted = true;
    if (changed)
        registry().announce();
}

// The factories whose providers offer `classes`, by rank as a device monitor takes them.
// PipeWire's provider is asked only while a PipeWire server answers: libpipewire (0.3.65)
// probing without a server finds nothing and can hang its caller for good.
QList<QByteArray> factoriesFor(const char* classes)
{
    static bool pipeWireAnswered = true;
    QList<QByteArray> names;
    GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_MARGINAL);
    for (GList* it = factories; it; it = it->next) {
        auto* factory = GST_DEVICE_PROVIDER_FACTORY(it->data);
        if (!classes || gst_device_provider_factory_has_classes(factory, classes))
            names << QByteArray(GST_OBJECT_NAME(factory));
    }
    gst_plugin_feature_list_free(factories);
    if (names.contains(kPipeWireFactory)) {
        const bool answers = media::pipeWireServerAnswers();
        if (answers != pipeWireAnswered) {
            pipeWireAnswered = answers;
            if (answers) {
                qCDebug(lcMedia) << "A PipeWire server answers; its devices are listed again";
            } else {
                const QString socket = media::pipeWireSocketPath();
                qCDebug(lcMedia).noquote()
                    << "No PipeWire server answers at"
                    << (socket.isEmpty() ? QStringLiteral("(no runtime folder)") : socket)
                    << "- its device provider is left out of the device lists";
            }
        }
        if (!answers)
            names.removeAll(kPipeWireFactory);
    }
    return names;
}

// The answers of one listing. Calls that come back after the listing gave up still write
// here; the last one out frees it.
struct Round {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<DeviceRef>> answers; // guarded by m
    std::vector<bool> answered;                  // guarded by m
    int pending = 0;                             // guarded by m
};

void Registry::addWatcher(DeviceWatch* w)
{
    bool first = false;
    {
        std::lock_guard lock(m);
        first = watchers.empty();
        watchers.push_back(w);
    }
    if (first)
        reconcile(true);
}

void Registry::removeWatcher(DeviceWatch* w)
{
    bool last = false;
    {
        std::lock_guard lock(m);
        std::erase(watchers, w);
        last = watchers.empty();
    }
    if (last)
        reconcile(false);
}

// GUI thread: every provider of capture devices is to be started, or stopped. The calls run
// on the slots' threads, after whatever was posted before them, so a listing asked after a
// stop probes afresh.
void Registry::reconcile(bool watching)
{
    QList<QByteArray> names = factoriesFor("Source");
    pipeWireAnswered = names.contains(kPipeWireFactory);
    {
        // A PipeWire provider started earlier is stopped when its server has gone.
        std::lock_guard lock(m);
        if (slots.count(kPipeWireFactory) && !names.contains(kPipeWireFactory))
            names << kPipeWireFactory;
    }
    for (const QByteArray& name : names) {
        Slot& s = slot(name);
        bool post = false;
        {
            std::lock_guard lock(s.mutex());
            s.wanted = watching && (name != kPipeWireFactory || pipeWireAnswered);
            post = !s.reconcileQueued;
            s.reconcileQueued = true;
        }
        if (post)
            s.post([&s](GstDeviceProvider* p) { reconcileTask(s, p); });
    }
}

void Registry::settle(int ms)
{
    std::vector<Slot*> all;
    {
        std::lock_guard lock(m);
        for (auto& [name, s] : slots)
            all.push_back(s.get());
    }
    struct Latch {
        std::mutex m;
        std::condition_variable cv;
        int pending = 0;
    };
    auto latch = std::make_shared<Latch>();
    for (Slot* s : all) {
        if (s->stuckFor(ms))
            continue;
        {
            std::lock_guard lock(latch->m);
            ++latch->pending;
        }
        s->post([latch](GstDeviceProvider*) {
            std::lock_guard lock(latch->m);
            --latch->pending;
            latch->cv.notify_all();
        });
    }
    std::unique_lock lock(latch->m);
    latch->cv.wait_for(lock, std::chrono::milliseconds(ms),
                       [&latch] { return latch->pending == 0; });
}

// GUI thread, every two seconds while someone watches.
void Registry::poll()
{
    const QList<QByteArray> names = factoriesFor("Source");
    const bool pipeWire = names.contains(kPipeWireFactory);
    if (pipeWire != pipeWireAnswered) {
        // A PipeWire server came or went: its provider follows, and the lists with it.
        reconcile(true);
        announce();
    }
    for (const QByteArray& name : names) {
        Slot& s = slot(name);
        if (s.stuckFor(media::kDeviceListingDeadlineMs))
            continue;
        bool post = false;
        {
            std::lock_guard lock(s.mutex());
            post = !s.pollQueued;
            s.pollQueued = true;
        }
        if (post)
            s.post([&s](GstDeviceProvider* p) { pollTask(s, p); });
    }
}

} // namespace

namespace media
{

namespace
{
constexpr int kWarmDeadlineMs = 300;
}

DeviceListing listDevices(const char* classes, int deadlineMs)
{
    ensureGst();
    const QList<QByteArray> names = factoriesFor(classes);
    auto round = std::make_shared<Round>();
    round->answers.resize(size_t(names.size()));
    round->answered.assign(size_t(names.size()), false);
    DeviceListing listing;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Slot& slot = registry().slot(names[i]);
        // One that did not answer the last listing and is still busy with it is not waited
        // for again: a window that lists twice in a row would wait twice.
        if ((slot.reportedStuck && slot.answeredOnce && slot.busy()) ||
            slot.stuckFor(slot.answeredOnce ? std::min(deadlineMs, kWarmDeadlineMs) : deadlineMs)) {
            if (!slot.reportedStuck)
                qCWarning(lcMedia).noquote() << "device provider" << names[i]
                                             << "is still stuck; left out of the device list";
            slot.reportedStuck = true;
            listing.leftOut << QString::fromLatin1(names[i]);
            continue;
        }
        {
            std::lock_guard lock(round->m);
            ++round->pending;
        }
        slot.post([round, i](GstDeviceProvider* provider) {
            std::vector<DeviceRef> devices;
            GList* list = provider ? gst_device_provider_get_devices(provider) : nullptr;
            for (GList* it = list; it; it = it->next)
                devices.push_back(DeviceRef::adopt(GST_DEVICE(it->data))); // the list's ref
            g_list_free(list);
            std::lock_guard lock(round->m);
            round->answers[size_t(i)] = std::move(devices);
            round->answered[size_t(i)] = true;
            --round->pending;
            round->cv.notify_all();
        });
    }
    std::vector<std::vector<DeviceRef>> answers;
    std::vector<bool> answered;
    qint64 waitedMs = 0;
    {
        // A provider that has answered before answers again in milliseconds; only one asked
        // for the first time (at start-up, or after it was stuck) is given the whole deadline.
        // So a server that hangs costs a camera start or a device choice a moment, not seconds.
        const auto onlyWarmPending = [&] {
            for (qsizetype i = 0; i < names.size(); ++i)
                if (!round->answered[size_t(i)] && !registry().slot(names[i]).answeredOnce &&
                    !listing.leftOut.contains(QString::fromLatin1(names[i])))
                    return false;
            return true;
        };
        std::unique_lock lock(round->m);
        const auto start = Clock::now();
        round->cv.wait_for(lock, std::chrono::milliseconds(std::min(deadlineMs, kWarmDeadlineMs)),
                           [&round] { return round->pending == 0; });
        if (round->pending > 0 && !onlyWarmPending())
            round->cv.wait_until(lock, start + std::chrono::milliseconds(deadlineMs),
                                 [&round] { return round->pending == 0; });
        answered = round->answered;
        waitedMs = qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        for (size_t at = 0; at < answered.size(); ++at) {
            if (answered[at])
                answers.push_back(std::move(round->answers[at]));
            else
                answers.emplace_back();
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const size_t at = size_t(i);
        Slot& slot = registry().slot(names[i]);
        if (!answered[at]) {
            if (!listing.leftOut.contains(QString::fromLatin1(names[i]))) {
                qCWarning(lcMedia).noquote()
                    << "device provider" << names[i] << "did not answer within" << waitedMs
                    << "ms; its devices are left out of the device list";
                slot.reportedStuck = true;
                listing.leftOut << QString::fromLatin1(names[i]);
            }
            continue;
        }
        slot.answeredOnce = true;
        if (slot.reportedStuck) {
            qCInfo(lcMedia).noquote() << "device provider" << names[i] << "answers again";
            slot.reportedStuck = false;
        }
        for (DeviceRef& device : answers[at]) {
            if (gst_device_has_classes(device.get(), classes))
                listing.devices.push_back(std::move(device));
        }
    }
    return listing;
}

void addDeviceWatcher(DeviceWatch* watch)
{
    registry().addWatcher(watch);
}

void removeDeviceWatcher(DeviceWatch* watch)
{
    registry().removeWatcher(watch);
}

void pollDeviceProviders()
{
    registry().poll();
}

void settleDeviceProviders(int ms)
{
    registry().settle(ms);
}

} // namespace media
