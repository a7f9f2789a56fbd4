// Figures for the choice of sound source under PipeWire: pulsesrc through pipewire-pulse
// against pipewiresrc, on a PipeWire stack of our own (tests/media/PipeWireFixture.h) with its
// live tone. Prints one block of figures per case; docs/pipewire-measurements.md has them.
//   pipewire_measure [flow|video|failures|all] [SECONDS] [SOURCE] [CASE (failures only)]
// SOURCE: "device" (the PipeWire provider's element), "device+ts", or one element's launch
// line with %ID, %SERIAL or %MIC for the microphone's node id, serial or name.
#include "tests/media/PipeWireFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using namespace mediatest;

namespace
{

// Converts a GStreamer clock time in nanoseconds to seconds for printing. GST_CLOCK_TIME_NONE
// becomes -1, so an unset PTS or duration prints as a negative figure, not a huge one.
double seconds(GstClockTime t)
{
    return GST_CLOCK_TIME_IS_VALID(t) ? double(t) / GST_SECOND : -1;
}
// Microseconds on GLib's monotonic clock. Every arrival, start and event time in this file is
// taken from it, so their differences compare, but none of them is on the pipeline clock.
qint64 nowUs()
{
    return g_get_monotonic_time();
}

// What came out of the source element's pad.
struct Flow {
    // Guards every field below. onBuffer writes them from the source's streaming thread while the
    // main thread reads them in the run loops and in printFlow.
    std::mutex lock;
    // Set by Pipeline::build. onBuffer reads the pipeline's clock and base time through it to work
    // out how late each buffer is.
    GstElement* pipeline = nullptr;
    // Bytes per frame and sample rate, read from the pad's caps at the first buffer that has them.
    // While bpf is 0, no frames are counted and no offsets are worked out.
    int bpf = 0, rate = 0;
    int buffers = 0, withPts = 0, withDuration = 0, discontFlags = 0;
    int ptsGaps = 0, ptsOverlaps = 0; // against the previous buffer's end, beyond 1 ms
    // Audio frames so far, one sample per channel; divided by rate, this is the sound's length in
    // printFlow. With S16 stereo, bpf is 4, so a 3840-byte buffer adds 960 frames, which at 48000
    // Hz is 20 ms.
    qint64 frames = 0;
    qint64 firstAt = -1, lastAt = -1; // arrival, monotonic us
    GstClockTime firstPts = GST_CLOCK_TIME_NONE, lastPts = GST_CLOCK_TIME_NONE;
    GstClockTime prevEnd = GST_CLOCK_TIME_NONE;
    GstClockTime minDur = GST_CLOCK_TIME_NONE, maxDur = 0;
    gsize minBytes = G_MAXSIZE, maxBytes = 0;
    // running time at arrival minus the buffer's PTS: how late each buffer is on the
    // pipeline clock (a PTS from another time base shows as a large or drifting figure)
    double lateFirst = 0, lateLast = 0, lateMin = 1e9, lateMax = -1e9;
    // PTS against the time the samples before it add up to (from the first PTS): how far the
    // stamps wander from a gapless stream's
    double offMin = 1e9, offMax = -1e9;
    // Set by failureCase and pausedBeforeStart to the moment of the stack event or of the resume.
    // From then on onBuffer counts later buffers apart; -1 means no event yet.
    qint64 eventAt = -1;
    int buffersAfterEvent = 0;
    qint64 lastAfterEventAt = -1;
};

// Buffer probe on the source's src pad, run in the streaming thread. It only records figures and
// returns GST_PAD_PROBE_OK, so each buffer passes on unchanged.
GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* f = static_cast<Flow*>(data);
    GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
    const qint64 at = nowUs();
    std::lock_guard<std::mutex> guard(f->lock);
    // The caps are looked up lazily because the pad has none before negotiation. Once bpf is
    // known, the lookup stops.
    if (!f->bpf) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstAudioInfo ai;
            if (gst_audio_info_from_caps(&ai, caps)) {
                f->bpf = GST_AUDIO_INFO_BPF(&ai);
                f->rate = GST_AUDIO_INFO_RATE(&ai);
            }
            gst_caps_unref(caps);
        }
    }
    ++f->buffers;
    if (f->firstAt < 0)
        f->firstAt = at;
    f->lastAt = at;
    // Only buffers arriving strictly after the event instant count, so a buffer seen in the same
    // microsecond stays in the "before" figures.
    if (f->eventAt >= 0 && at > f->eventAt) {
        ++f->buffersAfterEvent;
        f->lastAfterEventAt = at;
    }
    const gsize size = gst_buffer_get_size(b);
    f->minBytes = std::min(f->minBytes, size);
    f->maxBytes = std::max(f->maxBytes, size);
    if (f->bpf)
        f->frames += qint64(size / gsize(f->bpf));
    if (GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DISCONT))
        ++f->discontFlags;
    const GstClockTime pts = GST_BUFFER_PTS(b);
    GstClockTime dur = GST_BUFFER_DURATION(b);
    // The offset is this PTS, counted from the first PTS, minus the time of the frames before this
    // buffer. frames already includes this buffer, so its size is taken back off. Example: first
    // PTS 1.000 s and 4800 frames before at 48000 Hz; a PTS of 1.100 s gives 0.000, and 1.105 s
    // gives +0.005. The first stamped buffer never gets here, because firstPts is only set further
    // down.
    if (GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(f->firstPts) && f->rate) {
        const double off = (double(pts) - double(f->firstPts)) / GST_SECOND -
                           double(f->frames - qint64(size / gsize(f->bpf))) / f->rate;
        f->offMin = std::min(f->offMin, off);
        f->offMax = std::max(f->offMax, off);
    }
    if (GST_CLOCK_TIME_IS_VALID(dur)) {
        ++f->withDuration;
        // minDur stays GST_CLOCK_TIME_NONE until a buffer carries a duration; printFlow prints -1
        // in that case.
        f->minDur = GST_CLOCK_TIME_IS_VALID(f->minDur) ? std::min(f->minDur, dur) : dur;
        f->maxDur = std::max(f->maxDur, dur);
    }
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        ++f->withPts;
        if (!GST_CLOCK_TIME_IS_VALID(f->firstPts))
            f->firstPts = pts;
        // The gap test is against the end of the previous stamped buffer, and differences within 1
        // ms either way count as contiguous. Example: previous end 2.020 s, this PTS 2.025 s gives
        // +5 ms, which counts as a gap.
        if (GST_CLOCK_TIME_IS_VALID(f->prevEnd)) {
            const double d = (double(pts) - double(f->prevEnd)) / GST_SECOND;
            if (d > 0.001)
                ++f->ptsGaps;
            else if (d < -0.001)
                ++f->ptsOverlaps;
        }
        f->lastPts = pts;
        // Without a duration, the samples' own length.
        if (!GST_CLOCK_TIME_IS_VALID(dur) && f->bpf && f->rate)
            dur = gst_util_uint64_scale(size / f->bpf, GST_SECOND, f->rate);
        // With no duration and no caps yet, prevEnd is cleared, so the next buffer skips the gap
        // test.
        f->prevEnd = GST_CLOCK_TIME_IS_VALID(dur) ? pts + dur : GST_CLOCK_TIME_NONE;
        // Lateness is the running time now (clock time minus base time) minus the PTS. Example:
        // running 3.050 s with a PTS of 3.020 s gives 0.030 s. Without a clock, nothing is
        // recorded.
        if (GstClock* clock = gst_element_get_clock(f->pipeline)) {
            const GstClockTime running =
                gst_clock_get_time(clock) - gst_element_get_base_time(f->pipeline);
            gst_object_unref(clock);
            const double late = (double(running) - double(pts)) / GST_SECOND;
            // withPts has already been counted for this buffer, so 1 means this is the first
            // stamped one.
            if (f->withPts == 1)
                f->lateFirst = late;
            f->lateLast = late;
            f->lateMin = std::min(f->lateMin, late);
            f->lateMax = std::max(f->lateMax, late);
        }
    }
    return GST_PAD_PROBE_OK;
}

// Every error and warning on the bus, as text, with when it came.
struct BusLog {
    // One formatted line per message, in the order the messages were popped; each case prints them
    // after its own figures.
    QStringList lines;
    // These flags stick: once an error or EOS has been seen they stay set, which is what
    // Pipeline::run tests to stop early.
    bool error = false, eos = false;
    // Pops, without blocking, the errors, warnings and EOS already on the bus. Times are seconds
    // since `since`, which is the caller's start or event time on the nowUs clock.
    void drain(GstBus* bus, qint64 since)
    {
        while (
            GstMessage* m = gst_bus_pop_filtered(
                bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS))) {
            const double t = (nowUs() - since) / 1e6;
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
                eos = true;
                lines << QStringLiteral("  %1 s  EOS").arg(t, 0, 'f', 2);
            } else {
                GError* e = nullptr;
                gchar* debug = nullptr;
                const bool isError = GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR;
                if (isError)
                    gst_message_parse_error(m, &e, &debug);
                else
                    gst_message_parse_warning(m, &e, &debug);
                error = error || isError;
                // The line holds the time, the kind, the posting object's name, the message, the
                // error domain and code, and the debug text. The debug text is flattened to one
                // line and cut to 300 characters.
                lines << QStringLiteral("  %1 s  %2 from %3: \"%4\" (%5 %6) [%7]")
                             .arg(t, 0, 'f', 2)
                             .arg(isError ? "ERROR" : "WARNING",
                                  QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(m))),
                                  QString::fromUtf8(e->message),
                                  QString::fromUtf8(g_quark_to_string(e->domain)))
                             .arg(e->code)
                             .arg(QString::fromUtf8(debug ? debug : "").simplified().left(300));
                g_error_free(e);
                g_free(debug);
            }
            gst_message_unref(m);
        }
    }
};

// A state change in a thread of its own, waited for up to `cap` ms: how long it took, or -1.
struct TimedChange {
    // The outcome lives in shared atomics, so the worker can still write them after a detached
    // TimedChange is gone. -1 in either means set_state has not returned.
    std::shared_ptr<std::atomic<qint64>> took = std::make_shared<std::atomic<qint64>>(-1);
    std::shared_ptr<std::atomic<int>> result = std::make_shared<std::atomic<int>>(-1);
    std::thread thread;
    TimedChange(GstElement* e, GstState state)
    {
        // The extra reference keeps the element alive for the worker even after the caller lets
        // go; the worker drops it once set_state returns.
        gst_object_ref(e);
        thread = std::thread([e, state, took = took, result = result] {
            const qint64 from = nowUs();
            *result = gst_element_set_state(e, state);
            *took = (nowUs() - from) / 1000;
            gst_object_unref(e);
        });
    }
    // Polls every 10 ms while Qt events keep running (QTest::qWait). Returns the time set_state
    // took in ms, or -1 if it has not returned within cap ms. It can be called again to wait
    // longer; the time is measured inside the thread, so a later call returns the total.
    qint64 wait(int cap)
    {
        QElapsedTimer clock;
        clock.start();
        while (*took < 0 && clock.elapsed() < cap)
            QTest::qWait(10);
        return *took;
    }
    // The caller has unblocked what held the change; a thread still stuck is left behind.
    void finish(int cap)
    {
        // Only a thread known to be done is joined. One still blocked is detached, and main's
        // _Exit then keeps it from holding up the exit.
        if (wait(cap) >= 0)
            thread.join();
        else
            thread.detach();
    }
};

// Names a GstStateChangeReturn for printing; -1, the value before the worker returns, falls to
// "(none)".
QString stateResult(int r)
{
    switch (r) {
    case GST_STATE_CHANGE_SUCCESS:
        return QStringLiteral("SUCCESS");
    case GST_STATE_CHANGE_ASYNC:
        return QStringLiteral("ASYNC");
    case GST_STATE_CHANGE_NO_PREROLL:
        return QStringLiteral("NO_PREROLL");
    case GST_STATE_CHANGE_FAILURE:
        return QStringLiteral("FAILURE");
    default:
        return QStringLiteral("(none)");
    }
}

// The caps currently negotiated on the named static pad: empty text when there is no element or
// pad, and "(none)" before negotiation.
QString capsText(GstElement* e, const char* pad)
{
    if (!e)
        return {};
    GstPad* p = gst_element_get_static_pad(e, pad);
    if (!p)
        return {};
    GstCaps* caps = gst_pad_get_current_caps(p);
    gst_object_unref(p);
    if (!caps)
        return QStringLiteral("(none)");
    gchar* s = gst_caps_to_string(caps);
    const QString out = QString::fromUtf8(s);
    g_free(s);
    gst_caps_unref(caps);
    return out;
}

// Only those of the listed properties that the element's class has are read, so one list serves
// both pulsesrc and pipewiresrc. The result is name=value pairs separated by spaces.
QString elementProps(GstElement* e)
{
    QStringList out;
    for (const char* name : {"path", "target-object", "device", "fd", "do-timestamp", "buffer-time",
                             "latency-time", "actual-buffer-time", "actual-latency-time"}) {
        GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(e), name);
        if (!property)
            continue;
        GValue v = G_VALUE_INIT;
        g_value_init(&v, property->value_type);
        g_object_get_property(G_OBJECT(e), name, &v);
        gchar* s = g_strdup_value_contents(&v);
        out << QStringLiteral("%1=%2").arg(QString::fromUtf8(name), QString::fromUtf8(s));
        g_free(s);
        g_value_unset(&v);
    }
    return out.join(QLatin1Char(' '));
}

// The stack, the PipeWire provider's device for the microphone and the node's numbers.
struct Bench {
    // up() starts the stack and finds the microphone, source() makes an element from it, and
    // down() tears it all down. up() begins with down(), so calling it again gives a fresh stack.
    std::unique_ptr<PipeWireStack> stack;
    GstDeviceMonitor* monitor = nullptr;
    GstDevice* device = nullptr;
    // The node id and object serial of the stack's microphone, parsed from pw-cli's listing; they
    // replace %ID and %SERIAL in launch lines.
    QString nodeId, nodeSerial;
    // Holds videoCase's AVI files and is removed with the Bench.
    QTemporaryDir dir;

    // With the PipeWire provider's device for the microphone, or without the provider at all.
    bool up(bool withDevice = true)
    {
        down();
        stack = std::make_unique<PipeWireStack>();
        stack->useFromThisProcess();
        if (!stack->start() || !stack->playTone(1000))
            return false;
        std::printf("# stack up in %lld ms (pipewire %lld, pipewire-pulse %lld)\n",
                    stack->startTime(), stack->pipewirePid(), stack->pulsePid());
        // The lookahead splits pw-cli's listing so that each "id N," begins its own block. Only a
        // block whose node.name is the microphone's sets nodeId and nodeSerial; if several match,
        // the last one wins.
        QString nodes;
        stack->pwCli({QStringLiteral("ls"), QStringLiteral("Node")}, &nodes);
        // "id N, type ...", then its properties, one a line
        const QStringList blocks =
            nodes.split(QRegularExpression(QStringLiteral("\n(?=\\s*id \\d+,)")));
        for (const QString& block : blocks) {
            if (!block.contains(QStringLiteral("node.name = \"%1\"").arg(PipeWireStack::micName())))
                continue;
            nodeId = QRegularExpression(QStringLiteral("id (\\d+),")).match(block).captured(1);
            nodeSerial = QRegularExpression(QStringLiteral("object.serial = \"(\\d+)\""))
                             .match(block)
                             .captured(1);
        }
        // Without the provider, success needs only the node id; nodeSerial may still be empty.
        if (!withDevice)
            return !nodeId.isEmpty();
        monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        gst_device_monitor_start(monitor);
        QElapsedTimer clock;
        clock.start();
        // Polls for up to 15 s, every 100 ms. A device qualifies only if its display name is the
        // microphone's description and the element it creates comes from the pipewiresrc factory,
        // so a same-named device from another provider is passed over.
        while (!device && clock.elapsed() < 15000) {
            GList* devices = gst_device_monitor_get_devices(monitor);
            for (GList* l = devices; l && !device; l = l->next) {
                gchar* name = gst_device_get_display_name(GST_DEVICE(l->data));
                GstElement* probe = gst_device_create_element(GST_DEVICE(l->data), nullptr);
                if (probe) {
                    // The element is only made to read its factory; ref_sink then unref disposes
                    // of it whatever its floating state.
                    gst_object_ref_sink(probe);
                    if (PipeWireStack::micDescription() == QString::fromUtf8(name) &&
                        QLatin1String("pipewiresrc") ==
                            QLatin1String(GST_OBJECT_NAME(gst_element_get_factory(probe))))
                        device = GST_DEVICE(gst_object_ref(l->data));
                    gst_object_unref(probe);
                }
                g_free(name);
            }
            g_list_free_full(devices, gst_object_unref);
            if (!device)
                QTest::qWait(100);
        }
        // The provider, left running, would see the device go with the stack; PipeWire's
        // (0.3.65) then removes a device it no longer holds (GLib criticals). Started and
        // stopped again and again it corrupts the heap: runs that need no device go without.
        // The device is all the elements need.
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
        monitor = nullptr;
        // Both the provider's device and the node id are needed.
        return device && !nodeId.isEmpty();
    }
    // Each pointer is cleared after release, so both up() and the destructor can call this any
    // number of times. The device references go before the stack itself stops.
    void down()
    {
        if (device)
            gst_object_unref(device);
        device = nullptr;
        if (monitor) {
            gst_device_monitor_stop(monitor);
            gst_object_unref(monitor);
        }
        monitor = nullptr;
        stack.reset();
    }
    ~Bench() { down(); }

    // "device", "device+ts", or a launch line of one element with %ID, %SERIAL, %MIC.
    GstElement* source(const QString& how)
    {
        // For "device", the element comes from the provider's device and is named "src", and "+ts"
        // adds do-timestamp. Otherwise %ID, %SERIAL and %MIC are replaced and the line parsed, and
        // the element is renamed "src". Null on failure, which build reports as "no source".
        GstElement* e = nullptr;
        if (how.startsWith(QLatin1String("device"))) {
            e = gst_device_create_element(device, "src");
            if (e && how.endsWith(QLatin1String("+ts")))
                g_object_set(e, "do-timestamp", TRUE, nullptr);
        } else {
            QString line = how;
            line.replace(QLatin1String("%ID"), nodeId)
                .replace(QLatin1String("%SERIAL"), nodeSerial)
                .replace(QLatin1String("%MIC"), PipeWireStack::micName());
            e = gst_parse_launch(line.toUtf8().constData(), nullptr);
            if (e)
                gst_object_set_name(GST_OBJECT(e), "src");
        }
        return e;
    }
};

// The shared tail. The source is linked to the element named "first", and "out" is read back for
// the converted caps. Each case appends its own sink, such as " ! fakesink sync=false".
const char* kAudioTail = "audioconvert name=first ! audioresample ! capsfilter name=out "
                         "caps=audio/x-raw,format=S16LE,rate=48000,channels=2";

// Used in this order: build, set PLAYING, run, set NULL, release. It holds one reference each to
// the pipeline and the bus; the source belongs to the pipeline once added.
struct Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* src = nullptr;
    GstBus* bus = nullptr;
    Flow flow;
    BusLog log;
    qint64 startedAt = 0;

    // One flat pipeline, as a launch line would make it: a bin inside would keep an EOS sent
    // to the pipeline from reaching the sources in it in time.
    bool build(GstElement* source, const QString& tail)
    {
        // The launch line starts at audioconvert, so it has no source; the source element is added
        // afterwards. A parse error counts as failure even if a pipeline came back.
        GError* error = nullptr;
        pipeline = gst_parse_launch(tail.toUtf8().constData(), &error);
        src = source;
        if (!src || !pipeline || error) {
            std::printf("!! cannot build: %s\n", error ? error->message : "no source");
            return false;
        }
        gst_object_set_name(GST_OBJECT(pipeline), "measure");
        // gst_bin_add takes the source's floating reference, so the source goes with the pipeline
        // in release().
        gst_bin_add(GST_BIN(pipeline), src);
        GstElement* first = gst_bin_get_by_name(GST_BIN(pipeline), "first");
        const bool linked = first && gst_element_link(src, first);
        if (first)
            gst_object_unref(first);
        if (!linked)
            return false;
        // The probe keeps &flow, a member of this Pipeline, so this object must stay in place as
        // long as buffers can still arrive.
        flow.pipeline = pipeline;
        GstPad* pad = gst_element_get_static_pad(src, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, &flow, nullptr);
        gst_object_unref(pad);
        bus = gst_element_get_bus(pipeline);
        return true;
    }
    // Waits up to `ms`, reading the bus; stops early on an error (or EOS when asked).
    void run(int ms, bool untilEos = false)
    {
        // Each pass drains the bus and then waits 20 ms with Qt events running, so a call can
        // overshoot ms by one wait. Because log.error sticks, every later call returns at once
        // after an error.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            log.drain(bus, startedAt);
            if (log.error || (untilEos && log.eos))
                return;
            QTest::qWait(20);
        }
    }
    void release()
    {
        // Drops the pipeline and bus references. A pipeline the caller has set to null is left
        // alone, which the failure cases use for one a stuck thread still holds.
        if (bus)
            gst_object_unref(bus);
        if (pipeline)
            gst_object_unref(pipeline);
        bus = nullptr;
        pipeline = nullptr;
    }
};

void printFlow(Pipeline& p, double wall)
{
    // wall is the seconds the caller counts from the first buffer. sound minus wall shows whether
    // the source kept real time: 9.980 s of sound in 10.000 s of wall prints -0.020.
    Flow& f = p.flow;
    std::lock_guard<std::mutex> guard(f.lock);
    const double sound = f.rate ? double(f.frames) / f.rate : 0;
    // The span adds the mean buffer length (sound / buffers) to last minus first PTS, so it covers
    // the last buffer too. Example: 500 buffers of 10 ms, first PTS 0.000 and last 4.990, give a
    // span of 5.000.
    const double ptsSpan = GST_CLOCK_TIME_IS_VALID(f.lastPts)
                               ? seconds(f.lastPts - f.firstPts) + (sound / std::max(1, f.buffers))
                               : -1;
    std::printf("  buffers %d, with PTS %d, with duration %d, DISCONT flags %d\n", f.buffers,
                f.withPts, f.withDuration, f.discontFlags);
    // A minBytes still at G_MAXSIZE means no buffer came, and it prints as 0. Sizes in ms are
    // bytes / bpf / rate.
    std::printf("  buffer size %zu..%zu bytes (%.1f..%.1f ms), duration %.1f..%.1f ms\n",
                f.minBytes == G_MAXSIZE ? 0 : f.minBytes, f.maxBytes,
                f.bpf && f.rate
                    ? 1000.0 * double(f.minBytes == G_MAXSIZE ? 0 : f.minBytes) / f.bpf / f.rate
                    : 0,
                f.bpf && f.rate ? 1000.0 * double(f.maxBytes) / f.bpf / f.rate : 0,
                GST_CLOCK_TIME_IS_VALID(f.minDur) ? seconds(f.minDur) * 1000 : -1,
                seconds(f.maxDur) * 1000);
    std::printf("  sound %.3f s in %.3f s of wall time from the first buffer (%+.3f); first "
                "buffer %.3f s after PLAYING\n",
                sound, wall, sound - wall, (f.firstAt - p.startedAt) / 1e6);
    // offMin greater than offMax means no offset was ever recorded (at most one stamped buffer, or
    // no rate), and both print as 0.
    std::printf("  PTS first %.3f last %.3f span %.3f, gaps %d overlaps %d (> 1 ms); arrival "
                "minus PTS first %.3f last %.3f (min %.3f max %.3f); PTS minus the samples' "
                "time %.3f..%.3f\n",
                seconds(f.firstPts), seconds(f.lastPts), ptsSpan, f.ptsGaps, f.ptsOverlaps,
                f.lateFirst, f.lateLast, f.lateMin, f.lateMax, f.offMin > f.offMax ? 0 : f.offMin,
                f.offMin > f.offMax ? 0 : f.offMax);
}

// Of the pipeline (what its sinks gather; a sink that does not sync says "not live") and of
// the source element itself.
void printLatency(GstElement* element)
{
    // An answered query gives the live flag and the minimum and maximum latency; an unbounded
    // maximum prints as "none".
    GstQuery* q = gst_query_new_latency();
    if (gst_element_query(element, q)) {
        gboolean live;
        GstClockTime min, max;
        gst_query_parse_latency(q, &live, &min, &max);
        std::printf("  latency query on %s: live %d, min %.1f ms, max %s\n",
                    GST_OBJECT_NAME(element), live, seconds(min) * 1000,
                    GST_CLOCK_TIME_IS_VALID(max)
                        ? qPrintable(QString::number(seconds(max) * 1000, 'f', 1) + " ms")
                        : "none");
    } else {
        std::printf("  latency query on %s: not answered\n", GST_OBJECT_NAME(element));
    }
    gst_query_unref(q);
}

QString clockName(GstElement* pipeline)
{
    // The name and GType of the pipeline's current clock; "(none)" before the pipeline has one.
    GstClock* c = gst_element_get_clock(pipeline);
    if (!c)
        return QStringLiteral("(none)");
    const QString name = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(GST_OBJECT_NAME(c)),
                                                       QString::fromUtf8(G_OBJECT_TYPE_NAME(c)));
    gst_object_unref(c);
    return name;
}

// How far the pipeline's clock went against the wall clock since `from` (both in us).
struct ClockWatch {
    // clockFrom stays NONE until start() finds a clock. The cases use that to mean "not started
    // yet" and start it at the first buffer.
    GstClockTime clockFrom = GST_CLOCK_TIME_NONE;
    qint64 wallFrom = 0;
    void start(GstElement* pipeline)
    {
        if (GstClock* c = gst_element_get_clock(pipeline)) {
            clockFrom = gst_clock_get_time(c);
            wallFrom = nowUs();
            gst_object_unref(c);
        }
    }
    QString report(GstElement* pipeline) const
    {
        // Compares both spans: 9.950 s of clock in 10.000 s of wall means the pipeline clock ran
        // 0.5 % slow.
        GstClock* c = gst_element_get_clock(pipeline);
        if (!c || !GST_CLOCK_TIME_IS_VALID(clockFrom))
            return QStringLiteral("(no clock)");
        const double clock = seconds(gst_clock_get_time(c) - clockFrom);
        gst_object_unref(c);
        const double wall = (nowUs() - wallFrom) / 1e6;
        return QStringLiteral("the pipeline clock went %1 s in %2 s of wall time")
            .arg(clock, 0, 'f', 3)
            .arg(wall, 0, 'f', 3);
    }
};

// Ten seconds into fakesink, the source's figures.
void flowCase(Bench& bench, const QString& how, int ms)
{
    // One source into fakesink without sync, so only the source sets the pace. The clock watch and
    // the measured span both start at the first buffer.
    std::printf("\n== flow: %s\n", qPrintable(how));
    Pipeline p;
    if (!p.build(bench.source(how), QString::fromLatin1(kAudioTail) + " ! fakesink sync=false")) {
        p.release();
        return;
    }
    std::printf("  element: %s %s\n", GST_OBJECT_NAME(gst_element_get_factory(p.src)),
                qPrintable(elementProps(p.src)));
    p.startedAt = nowUs();
    const int r = gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    std::printf("  set_state(PLAYING) %s in %.1f ms\n", qPrintable(stateResult(r)),
                (nowUs() - p.startedAt) / 1000.0);
    // Ten seconds from the first buffer.
    QElapsedTimer clock;
    clock.start();
    ClockWatch watch;
    // Up to ms plus 10 s are allowed for the first buffer to come. The loop ends on an error, or
    // once ms have passed since the first buffer.
    while (clock.elapsed() < ms + 10000) {
        p.run(20);
        if (!GST_CLOCK_TIME_IS_VALID(watch.clockFrom) && p.flow.buffers > 0)
            watch.start(p.pipeline);
        std::lock_guard<std::mutex> guard(p.flow.lock);
        if (p.log.error || (p.flow.firstAt >= 0 && nowUs() - p.flow.firstAt >= qint64(ms) * 1000))
            break;
    }
    // end is taken before the queries and the NULL state, so they do not count in the wall time.
    const qint64 end = nowUs();
    printLatency(p.pipeline);
    printLatency(p.src);
    std::printf("  clock: %s; %s\n", qPrintable(clockName(p.pipeline)),
                qPrintable(watch.report(p.pipeline)));
    std::printf("  caps from the source: %s\n", qPrintable(capsText(p.src, "src")));
    GstElement* out = gst_bin_get_by_name(GST_BIN(p.pipeline), "out");
    std::printf("  caps after conversion: %s\n", qPrintable(capsText(out, "src")));
    if (out)
        gst_object_unref(out);
    std::printf("  props while playing: %s\n", qPrintable(elementProps(p.src)));
    // Stopped before printFlow, so the figures no longer change while they are printed.
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    printFlow(p, p.flow.firstAt >= 0 ? (end - p.flow.firstAt) / 1e6 : 0);
    for (const QString& l : p.log.lines)
        std::printf("%s\n", qPrintable(l));
    p.release();
}

QString ffprobe(const QStringList& args)
{
    // Runs ffprobe showing errors only, waits up to 60 s, and returns its trimmed standard output,
    // which is empty if ffprobe is missing or fails.
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            QStringList{QStringLiteral("-v"), QStringLiteral("error")} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Debian's avenc_mpeg4 hands out every frame with the same out-of-range time (2^63 ns, in a
// segment that starts 1000 hours on), and avimux, which interleaves by time, then never takes
// a frame before the end. Without B-frames the frames come out in the order they went in: each
// gets its input's time back, and the output its input's segment.
struct Restamp {
    // pts is a queue filled at the encoder's sink pad and emptied at its src pad. The two probes
    // run in different threads, so both take the lock.
    std::mutex lock;
    std::deque<GstClockTime> pts;
    GstEvent* segment = nullptr;
};

void restampEncoder(GstElement* encoder)
{
    // The Restamp hangs on the encoder's object data, so it and its held segment event are freed
    // when the encoder is finalized. The function also takes over the caller's encoder reference
    // and drops it at the end.
    auto* r = new Restamp;
    g_object_set_data_full(G_OBJECT(encoder), "restamp", r, [](gpointer p) {
        auto* r = static_cast<Restamp*>(p);
        if (r->segment)
            gst_event_unref(r->segment);
        delete r;
    });
    GstPad* in = gst_element_get_static_pad(encoder, "sink");
    gst_pad_add_probe(
        in, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* r = static_cast<Restamp*>(data);
            std::lock_guard<std::mutex> guard(r->lock);
            // Sink side: each incoming buffer's PTS is queued, and the latest segment event is
            // kept with its own reference, replacing any earlier one.
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                r->pts.push_back(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
            } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
                if (r->segment)
                    gst_event_unref(r->segment);
                r->segment = gst_event_ref(GST_PAD_PROBE_INFO_EVENT(info));
            }
            return GST_PAD_PROBE_OK;
        },
        r, nullptr);
    gst_object_unref(in);
    GstPad* out = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(
        out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* r = static_cast<Restamp*>(data);
            std::lock_guard<std::mutex> guard(r->lock);
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                // Source side: the buffer is made writable (possibly as a copy) and put back into
                // info->data, so the new stamps travel on. If no input PTS is queued, the
                // encoder's own stamps stay. PTS and DTS are set equal, since max-bframes is 0.
                GstBuffer* b = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                if (!r->pts.empty()) {
                    GST_BUFFER_PTS(b) = GST_BUFFER_DTS(b) = r->pts.front();
                    r->pts.pop_front();
                }
                info->data = b;
            } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT &&
                       r->segment) {
                gst_event_unref(GST_PAD_PROBE_INFO_EVENT(info));
                info->data = gst_event_ref(r->segment);
            }
            return GST_PAD_PROBE_OK;
        },
        r, nullptr);
    gst_object_unref(out);
    gst_object_unref(encoder);
}

// Beside a live camera stand-in, into an AVI file; what the file holds.
void videoCase(Bench& bench, const QString& how, int ms)
{
    std::printf("\n== with video: %s\n", qPrintable(how));
    // One file per source description, named by its hash, in the Bench's temporary folder.
    const QString file = bench.dir.filePath(QStringLiteral("v%1.avi").arg(qHash(how)));
    // Two branches feed mux: the audio through the tail and a queue, and a live 30 fps test
    // picture encoded to MPEG-4 without B-frames. The mux writes into the file.
    const QString tail =
        QString::fromLatin1(kAudioTail) +
        QStringLiteral(
            " ! queue ! avimux name=mux ! filesink location=%1 "
            "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 ! "
            "avenc_mpeg4 name=enc max-bframes=0 ! queue ! mux.")
            .arg(file);
    Pipeline p;
    if (!p.build(bench.source(how), tail)) {
        p.release();
        return;
    }
    // What reaches the multiplexer, stream by stream: {buffers, last PTS}.
    struct Into {
        // Atomics, because the probes run in the mux's streaming threads while the main thread
        // reads the counts.
        std::atomic<int> buffers{0};
        std::atomic<guint64> lastPts{GST_CLOCK_TIME_NONE};
    };
    Into intoMux[2];
    if (GstElement* mux = gst_bin_get_by_name(GST_BIN(p.pipeline), "mux")) {
        GstIterator* it = gst_element_iterate_sink_pads(mux);
        GValue v = G_VALUE_INIT;
        while (gst_iterator_next(it, &v) == GST_ITERATOR_OK) {
            auto* pad = GST_PAD(g_value_get_object(&v));
            // Index 0 is audio and 1 is video, chosen by the sink pad's name. The pads already
            // exist because the launch line linked to them.
            Into* into = &intoMux[QByteArray(GST_OBJECT_NAME(pad)).startsWith("video") ? 1 : 0];
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                    auto* i = static_cast<Into*>(data);
                    ++i->buffers;
                    i->lastPts = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
                    return GST_PAD_PROBE_OK;
                },
                into, nullptr);
            // Resetting drops the pad reference the iterator handed out. Any result other than OK,
            // a resync included, ends the walk.
            g_value_reset(&v);
        }
        g_value_unset(&v);
        gst_iterator_free(it);
        gst_object_unref(mux);
    }
    // restampEncoder consumes the reference that gst_bin_get_by_name returns.
    restampEncoder(gst_bin_get_by_name(GST_BIN(p.pipeline), "enc"));
    p.startedAt = nowUs();
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    ClockWatch watch;
    QElapsedTimer clock;
    clock.start();
    // Unlike flowCase, the ms here count from PLAYING, not from the first buffer.
    while (clock.elapsed() < ms) {
        p.run(20);
        if (!GST_CLOCK_TIME_IS_VALID(watch.clockFrom) && p.flow.buffers > 0)
            watch.start(p.pipeline);
    }
    std::printf("  clock: %s; %s\n", qPrintable(clockName(p.pipeline)),
                qPrintable(watch.report(p.pipeline)));
    printLatency(p.src);
    // eosAt ends both the span given to printFlow and the wall figure of the file line.
    const qint64 eosAt = nowUs();
    {
        std::lock_guard<std::mutex> guard(p.flow.lock);
        std::printf("  at EOS: %d buffers, the last %.2f s before; into the multiplexer: "
                    "audio %d (last PTS %.3f), video %d (last PTS %.3f)\n",
                    p.flow.buffers, (eosAt - p.flow.lastAt) / 1e6, intoMux[0].buffers.load(),
                    seconds(intoMux[0].lastPts), intoMux[1].buffers.load(),
                    seconds(intoMux[1].lastPts));
    }
    // Sending EOS waits for the source's streaming thread, which a stalled source holds.
    auto sent = std::make_shared<std::atomic<bool>>(false);
    gst_object_ref(p.pipeline);
    // EOS is sent from a detached thread that holds its own pipeline reference, so a blocked send
    // cannot stall the case; sent tells whether it returned during the wait below.
    std::thread([e = p.pipeline, sent] {
        gst_element_send_event(e, gst_event_new_eos());
        *sent = true;
        gst_object_unref(e);
    }).detach();
    // Waits up to 15 s, stopping at EOS or at an error.
    p.run(15000, true);
    if (!*sent)
        std::printf("  gst_element_send_event(EOS) still blocked after 15 s\n");
    const double wall = (eosAt - p.startedAt) / 1e6;
    std::printf("  EOS %s %.2f s after it was sent\n", p.log.eos ? "came" : "did NOT come",
                (nowUs() - eosAt) / 1e6);
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    printFlow(p, p.flow.firstAt >= 0 ? (eosAt - p.flow.firstAt) / 1e6 : 0);
    for (const QString& l : p.log.lines)
        std::printf("%s\n", qPrintable(l));
    p.release();
    const QString video = ffprobe(
        {QStringLiteral("-count_packets"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
         QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets,duration"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    const QString audio = ffprobe(
        {QStringLiteral("-count_packets"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
         QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets,duration"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    // The sound's length from its samples, whatever the headers say.
    QProcess dec;
    // Decodes the audio to raw 48 kHz stereo 16-bit on standard output. At 4 bytes a frame,
    // 1920000 bytes gives 10.000 s.
    dec.start(QStringLiteral("ffmpeg"),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
               QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
               QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("2"),
               QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-")});
    dec.waitForFinished(60000);
    const double decoded = dec.readAllStandardOutput().size() / 4.0 / 48000.0;
    // The last line of the per-packet list is the last video packet's time.
    const QString lastVideo =
        ffprobe({QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), file})
            .split(QLatin1Char('\n'))
            .last();
    std::printf("  file: video packets,duration %s (last pts %s); audio packets,duration %s; "
                "decoded sound %.3f s; wall %.3f s from PLAYING to EOS\n",
                qPrintable(video), qPrintable(lastVideo), qPrintable(audio), decoded, wall);
}

// The stack hangs, dies, or loses the microphone under a running recording.
enum class Event { Pause, PausePipeWire, PausePulse, Kill, Remove, PauseThenResume };
// Headings for the printed cases; the empty string is never reached for a valid Event.
const char* eventName(Event e)
{
    switch (e) {
    case Event::Pause:
        return "SIGSTOP pipewire + pipewire-pulse";
    case Event::PausePipeWire:
        return "SIGSTOP pipewire only";
    case Event::PausePulse:
        return "SIGSTOP pipewire-pulse only";
    case Event::Kill:
        return "SIGKILL pipewire + pipewire-pulse";
    case Event::Remove:
        return "microphone removed";
    case Event::PauseThenResume:
        return "SIGSTOP pipewire + pipewire-pulse for 5 s, then SIGCONT";
    }
    return "";
}

void failureCase(Bench& bench, const QString& how, Event event)
{
    std::printf("\n== %s under %s\n", eventName(event), qPrintable(how));
    // Each case brings up a fresh stack, with the provider only for "device" sources, and takes it
    // down at the end.
    if (!bench.up(how.startsWith(QLatin1String("device")))) {
        std::printf("!! stack did not come up\n");
        return;
    }
    Pipeline p;
    if (!p.build(bench.source(how), QString::fromLatin1(kAudioTail) + " ! fakesink sync=false")) {
        p.release();
        return;
    }
    p.startedAt = nowUs();
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    // Three seconds of normal flow first. eventAt is set under the lock, so onBuffer counts the
    // buffers that follow apart.
    p.run(3000);
    const qint64 at = nowUs();
    {
        std::lock_guard<std::mutex> guard(p.flow.lock);
        p.flow.eventAt = at;
        std::printf("  before: %d buffers in 3 s\n", p.flow.buffers);
    }
    // PauseThenResume pauses just as Pause does; the difference is the resume after 5 s below.
    switch (event) {
    case Event::Pause:
        bench.stack->pause();
        break;
    case Event::PausePipeWire:
        bench.stack->pause(PipeWireStack::PipeWire);
        break;
    case Event::PausePulse:
        bench.stack->pause(PipeWireStack::Pulse);
        break;
    case Event::Kill:
        bench.stack->kill();
        break;
    case Event::Remove:
        bench.stack->removeSource();
        break;
    case Event::PauseThenResume:
        bench.stack->pause();
        break;
    }
    const qint64 done = nowUs();
    std::printf("  (the event took %.2f s)\n", (done - at) / 1e6);
    p.startedAt = at; // bus times from the event on
    if (event == Event::PauseThenResume) {
        p.run(5000);
        bench.stack->resume();
        // Read right after SIGCONT, so the second figure is the count since then.
        int stalled;
        {
            std::lock_guard<std::mutex> guard(p.flow.lock);
            stalled = p.flow.buffersAfterEvent;
        }
        p.run(5000);
        std::lock_guard<std::mutex> guard(p.flow.lock);
        std::printf("  %d buffers while stopped, %d in the 5 s after SIGCONT\n", stalled,
                    p.flow.buffersAfterEvent - stalled);
    } else {
        p.run(10000);
    }
    {
        std::lock_guard<std::mutex> guard(p.flow.lock);
        std::printf("  after: %d buffers, the last %.2f s after the event\n",
                    p.flow.buffersAfterEvent,
                    p.flow.lastAfterEventAt >= 0 ? (p.flow.lastAfterEventAt - at) / 1e6 : -1.0);
    }
    for (const QString& l : p.log.lines)
        std::printf("%s\n", qPrintable(l));
    if (p.log.lines.isEmpty())
        std::printf("  no message on the bus in 10 s\n");
    // NULL is set in a worker thread, so a hang shows as a time-out instead of stopping the
    // program. The stack may still be stopped during these 40 s.
    TimedChange stop(p.pipeline, GST_STATE_NULL);
    const qint64 took = stop.wait(40000);
    if (took >= 0)
        std::printf("  set_state(NULL) took %lld ms\n", took);
    else
        std::printf("  set_state(NULL) still blocked after 40 s\n");
    // The stack is resumed in every case; a change still stuck after that gets another 20 s.
    bench.stack->resume();
    if (took < 0) {
        const qint64 later = stop.wait(20000);
        std::printf("  ... after SIGCONT: %s\n",
                    later >= 0 ? qPrintable(QStringLiteral("returned, %1 ms in all").arg(later))
                               : "still blocked");
    }
    // finish waits up to 20 s more, then joins or detaches.
    stop.finish(20000);
    if (*stop.took < 0)
        p.pipeline = nullptr; // still in use by the stuck thread: left to it
    p.release();
    bench.down();
}

// The stack hangs before the recording starts.
void pausedBeforeStart(Bench& bench, const QString& how, Event event)
{
    std::printf("\n== set_state(PLAYING) with %s beforehand: %s\n", eventName(event),
                qPrintable(how));
    // The stack is paused after the pipeline is built but before PLAYING, so the state change
    // itself meets the stopped servers.
    if (!bench.up(how.startsWith(QLatin1String("device")))) {
        std::printf("!! stack did not come up\n");
        return;
    }
    Pipeline p;
    if (!p.build(bench.source(how), QString::fromLatin1(kAudioTail) + " ! fakesink sync=false")) {
        p.release();
        return;
    }
    // Pause maps to Servers, which stops both processes; the other two stop one each.
    bench.stack->pause(event == Event::PausePipeWire ? PipeWireStack::PipeWire
                       : event == Event::PausePulse  ? PipeWireStack::Pulse
                                                     : PipeWireStack::Servers);
    p.startedAt = nowUs();
    // PLAYING goes through a TimedChange, since the change may block on the stopped servers.
    TimedChange play(p.pipeline, GST_STATE_PLAYING);
    const qint64 took = play.wait(40000);
    // Drained once, so the messages from the stopped period get times from startedAt.
    p.log.drain(p.bus, p.startedAt);
    if (took >= 0)
        std::printf("  set_state(PLAYING) returned %s after %lld ms\n",
                    qPrintable(stateResult(*play.result)), took);
    else
        std::printf("  set_state(PLAYING) still blocked after 40 s\n");
    {
        std::lock_guard<std::mutex> guard(p.flow.lock);
        std::printf("  buffers while stopped: %d\n", p.flow.buffers);
    }
    // What a stuck start does once the stack goes on.
    const qint64 resumedAt = nowUs();
    bench.stack->resume();
    const qint64 later = play.wait(20000);
    if (took < 0)
        std::printf("  after SIGCONT: %s\n",
                    later >= 0 ? qPrintable(QStringLiteral("returned %1, %2 ms in all")
                                                .arg(stateResult(*play.result))
                                                .arg(later))
                               : "still blocked");
    // eventAt is set under the lock, so the buffers after resumedAt are counted apart from those
    // while stopped.
    p.flow.lock.lock();
    p.flow.eventAt = resumedAt;
    p.flow.lock.unlock();
    p.run(5000);
    {
        std::lock_guard<std::mutex> guard(p.flow.lock);
        std::printf("  buffers in 5 s after SIGCONT: %d\n", p.flow.buffersAfterEvent);
    }
    for (const QString& l : p.log.lines)
        std::printf("%s\n", qPrintable(l));
    // The start's thread is joined or left behind before NULL is asked of the pipeline from
    // another thread.
    play.finish(20000);
    TimedChange stop(p.pipeline, GST_STATE_NULL);
    const qint64 stopTook = stop.wait(40000);
    std::printf("  set_state(NULL) %s\n",
                stopTook >= 0 ? qPrintable(QStringLiteral("took %1 ms").arg(stopTook))
                              : "still blocked after 40 s");
    if (stopTook < 0) {
        const qint64 later = stop.wait(60000);
        std::printf("  ... %s\n",
                    later >= 0 ? qPrintable(QStringLiteral("returned, %1 ms in all").arg(later))
                               : "still blocked after 100 s");
    }
    // After up to 100 s of waiting already, finish allows only 1 s more.
    stop.finish(1000);
    if (*stop.took < 0)
        p.pipeline = nullptr; // still in use by the stuck thread: left to it
    p.release();
    bench.down();
}

} // namespace

int main(int argc, char** argv)
{
    // Line-buffered, so each printed line reaches a pipe or file at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    // Arguments: case, seconds, source and failure case; with none given, "all" runs.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    // Fractions are allowed: "2.5" gives 2500 ms, and text that is not a number gives 0.
    const int ms = argc > 2 ? int(QByteArray(argv[2]).toDouble() * 1000) : 10000;
    // The six PipeWire sources: the provider's device, then pipewiresrc by node id and by
    // target-object name, each without and with do-timestamp.
    const QStringList pipewire{QStringLiteral("device"),
                               QStringLiteral("device+ts"),
                               QStringLiteral("pipewiresrc path=%ID"),
                               QStringLiteral("pipewiresrc path=%ID do-timestamp=true"),
                               QStringLiteral("pipewiresrc target-object=%MIC"),
                               QStringLiteral("pipewiresrc target-object=%MIC do-timestamp=true")};
    const QString pulse = QStringLiteral("pulsesrc device=%MIC");
    Bench bench;
    // All flow cases share one stack: up() runs once and each case reuses it.
    if (what == QLatin1String("flow") || what == QLatin1String("all")) {
        if (!bench.up())
            return 1;
        const QStringList hows = argc > 3
                                     ? QStringList{QString::fromLocal8Bit(argv[3])}
                                     : pipewire + QStringList{pulse, pulse + " do-timestamp=true"};
        for (const QString& how : hows)
            flowCase(bench, how, ms);
    }
    if (what == QLatin1String("video") || what == QLatin1String("all")) {
        // up() again gives a fresh stack for the video cases.
        if (!bench.up())
            return 1;
        const QStringList hows =
            argc > 3 ? QStringList{QString::fromLocal8Bit(argv[3])}
                     : QStringList{pulse, QStringLiteral("device"), QStringLiteral("device+ts")};
        for (const QString& how : hows)
            videoCase(bench, how, ms);
    }
    if (what == QLatin1String("failures") || what == QLatin1String("all")) {
        // Optionally one source and one case: failures SECONDS SOURCE CASE. The PipeWire
        // provider's element is pipewiresrc target-object=<serial>: made so here, each case
        // starts a stack without the provider (see Bench::up).
        const QStringList hows =
            argc > 3 ? QStringList{QString::fromLocal8Bit(argv[3])}
                     : QStringList{pulse, QStringLiteral("pipewiresrc target-object=%SERIAL")};
        const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
        // An empty CASE runs every case; a name in neither list runs none.
        const auto wanted = [&only](const char* name) { return only.isEmpty() || only == name; };
        const std::pair<const char*, Event> running[] = {{"pause", Event::Pause},
                                                         {"pause-pipewire", Event::PausePipeWire},
                                                         {"pause-pulse", Event::PausePulse},
                                                         {"kill", Event::Kill},
                                                         {"remove", Event::Remove},
                                                         {"pause-resume", Event::PauseThenResume}};
        const std::pair<const char*, Event> before[] = {
            {"start-paused", Event::Pause},
            {"start-paused-pipewire", Event::PausePipeWire},
            {"start-paused-pulse", Event::PausePulse}};
        // For each source, every wanted running case runs, then every wanted start case, each with
        // a stack of its own.
        for (const QString& how : hows) {
            for (const auto& [name, e] : running)
                if (wanted(name))
                    failureCase(bench, how, e);
            for (const auto& [name, e] : before)
                if (wanted(name))
                    pausedBeforeStart(bench, how, e);
        }
    }
    // Flushed here because _Exit skips stdio's flush at exit.
    std::fflush(stdout);
    // Called by hand because _Exit runs no destructors, so Bench's would never stop the stack.
    bench.down();
    // A state change still stuck in a thread would hold up the ordinary exit.
    std::_Exit(0);
}
