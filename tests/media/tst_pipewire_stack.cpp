// The PipeWire stack that the media tests start for themselves: it comes up and answers, its
// microphone is listed by GStreamer's PipeWire provider and, through pipewire-pulse, by the
// pulse provider, and a recording of that microphone hears the stack's tone, live, at the
// pace of the wall clock.
#include "PipeWireFixture.h"

#include <QtTest>

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

using namespace mediatest;

namespace
{

// What a live recording received: its samples (S16LE mono 48 kHz) and when the first came.
struct Received {
    std::mutex lock;
    QByteArray pcm;
    qint64 firstAt = -1; // ms on the clock below
    int buffers = 0;
    QElapsedTimer clock;
};

GstPadProbeReturn collect(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* received = static_cast<Received*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        std::lock_guard<std::mutex> guard(received->lock);
        if (received->firstAt < 0)
            received->firstAt = received->clock.elapsed();
        received->pcm.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        ++received->buffers;
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

struct Tone {
    double frequency = 0;
    double rms = 0;      // of full scale
    int quietBlocks = 0; // 10 ms blocks with next to nothing in them: dropouts
    int blocks = 0;
};

// From the half second on: a source starts with whatever its buffers held.
Tone measure(const QByteArray& pcm)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    const qsizetype from = std::min<qsizetype>(24000, count);
    Tone tone;
    if (count - from < 4800)
        return tone;
    qsizetype crossings = 0;
    double energy = 0, block = 0;
    for (qsizetype i = from; i < count; ++i) {
        if (i > from && (samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
        const double s = double(samples[i]) * samples[i];
        energy += s;
        block += s;
        if ((i - from + 1) % 480 == 0) {
            ++tone.blocks;
            if (std::sqrt(block / 480) / 32768.0 < 0.05)
                ++tone.quietBlocks;
            block = 0;
        }
    }
    const double seconds = double(count - from) / 48000.0;
    tone.frequency = crossings / 2.0 / seconds;
    tone.rms = std::sqrt(energy / double(count - from)) / 32768.0;
    return tone;
}

QString deviceFactory(GstDevice* device)
{
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element)
        return {};
    gst_object_ref_sink(element);
    GstElementFactory* factory = gst_element_get_factory(element);
    const QString name = factory ? QString::fromUtf8(GST_OBJECT_NAME(factory)) : QString();
    gst_object_unref(element);
    return name;
}

} // namespace

class TestPipeWireStack : public QObject
{
    Q_OBJECT

    std::unique_ptr<PipeWireStack> m_stack;

private Q_SLOTS:
    void init()
    {
        m_stack = std::make_unique<PipeWireStack>();
        m_stack->useFromThisProcess();
        QVERIFY(m_stack->start());
        qInfo("the stack started in %lld ms", m_stack->startTime());
    }
    void cleanup() { m_stack.reset(); }

    void startsAndAnswers();
    void comesBackAfterACrash();
    void listsTheMicrophone();
    void recordsTheToneLive();
};

void TestPipeWireStack::startsAndAnswers()
{
    QVERIFY(m_stack->busPid() > 0);
    QVERIFY(m_stack->pipewirePid() > 0);
    QVERIFY(m_stack->wireplumberPid() > 0);
    QVERIFY(m_stack->pulsePid() > 0);
    QVERIFY(m_stack->loopbackPid() > 0);
    QVERIFY(QFile::exists(m_stack->pipewireSocket()));
    QVERIFY(QFile::exists(m_stack->pulseSocket()));
    QCOMPARE(m_stack->defaultSource(), PipeWireStack::micName());
    QString info;
    QVERIFY(m_stack->pactl({QStringLiteral("info")}, &info));
    QVERIFY2(info.contains(QLatin1String("on PipeWire")), qPrintable(info));

    // Gone and back, as a device is unplugged and plugged in again.
    QVERIFY(m_stack->removeSource());
    QVERIFY(m_stack->addSource());
    QCOMPARE(m_stack->defaultSource(), PipeWireStack::micName());
}

// The servers die; the stack starts again in the same folder, over their old sockets.
void TestPipeWireStack::comesBackAfterACrash()
{
    QVERIFY(m_stack->playTone(1000));
    const qint64 before = m_stack->pipewirePid();
    m_stack->kill();
    QCOMPARE(m_stack->pipewirePid(), 0);
    QCOMPARE(m_stack->pulsePid(), 0);
    QVERIFY(!m_stack->pactl({QStringLiteral("info")}));
    QVERIFY(m_stack->restart());
    QVERIFY(m_stack->pipewirePid() > 0 && m_stack->pipewirePid() != before);
    QCOMPARE(m_stack->defaultSource(), PipeWireStack::micName());
    QVERIFY(m_stack->playTone(1000));
}

void TestPipeWireStack::listsTheMicrophone()
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    QVERIFY(gst_device_monitor_start(monitor));
    QStringList seen;
    // Each provider learns of the nodes from its own connection: asked until both have.
    bool bothSeen = false;
    QElapsedTimer clock;
    clock.start();
    while (!bothSeen && clock.elapsed() < 15000) {
        seen.clear();
        bool pipewire = false, pulse = false;
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* l = devices; l; l = l->next) {
            auto* device = GST_DEVICE(l->data);
            gchar* name = gst_device_get_display_name(device);
            const QString factory = deviceFactory(device);
            seen << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name), factory);
            if (PipeWireStack::micDescription() == QString::fromUtf8(name)) {
                pipewire = pipewire || factory == QLatin1String("pipewiresrc");
                pulse = pulse || factory == QLatin1String("pulsesrc");
            }
            g_free(name);
        }
        g_list_free_full(devices, gst_object_unref);
        bothSeen = pipewire && pulse;
        if (!bothSeen)
            QTest::qWait(100);
    }
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    qInfo("sources: %s", qPrintable(seen.join(QStringLiteral(", "))));
    QVERIFY2(bothSeen, qPrintable(seen.join(QStringLiteral(", "))));
}

// Ten seconds of the microphone through pulsesrc, as the program records it: as much sound as
// wall time went by, the tone's pitch, and no gaps.
void TestPipeWireStack::recordsTheToneLive()
{
    QVERIFY(m_stack->playTone(1000));
    const QString launch =
        QStringLiteral("pulsesrc device=%1 ! audioconvert ! audioresample ! "
                       "audio/x-raw,format=S16LE,rate=48000,channels=1 ! fakesink name=sink "
                       "sync=false")
            .arg(PipeWireStack::micName());
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.toUtf8().constData(), &error);
    QVERIFY2(pipeline && !error, error ? error->message : "no pipeline");
    Received received;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, collect, &received, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    received.clock.start();
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(pipeline);
    QString failure;
    qint64 firstAt = -1;
    QElapsedTimer wait;
    wait.start();
    // The recording lasts ten seconds of wall time from its first sound.
    while (failure.isEmpty() && wait.elapsed() < 40000) {
        // A warning (samples dropped, say) is told, not failed on: the figures below judge.
        while (GstMessage* m = gst_bus_pop_filtered(
                   bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
            GError* e = nullptr;
            gchar* debug = nullptr;
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
                gst_message_parse_error(m, &e, nullptr);
                failure = QString::fromUtf8(e->message);
            } else {
                gst_message_parse_warning(m, &e, &debug);
                qInfo("warning: %s (%s)", e->message, debug ? debug : "");
            }
            g_error_free(e);
            g_free(debug);
            gst_message_unref(m);
        }
        {
            std::lock_guard<std::mutex> guard(received.lock);
            firstAt = received.firstAt;
        }
        if (firstAt >= 0 && received.clock.elapsed() - firstAt >= 10000)
            break;
        QTest::qWait(20);
    }
    const qint64 stoppedAt = received.clock.elapsed();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(firstAt >= 0, "no sound came");

    std::lock_guard<std::mutex> guard(received.lock);
    const double wall = (stoppedAt - firstAt) / 1000.0;
    const double sound = received.pcm.size() / 2 / 48000.0;
    const Tone tone = measure(received.pcm);
    qInfo("first sound after %lld ms; %.3f s of sound in %.3f s of wall time, %d buffers; "
          "%.1f Hz at %.3f, %d of %d blocks quiet",
          firstAt, sound, wall, received.buffers, tone.frequency, tone.rms, tone.quietBlocks,
          tone.blocks);
    // The last buffer's worth may still be on its way when the pipeline stops.
    QVERIFY2(std::abs(sound - wall) <= 0.3, qPrintable(QString::number(sound - wall)));
    QVERIFY2(std::abs(tone.frequency - 1000) <= 20, qPrintable(QString::number(tone.frequency)));
    // Half of full scale on both channels, summed into one at -3 dB: 0.5.
    QVERIFY2(tone.rms > 0.2, qPrintable(QString::number(tone.rms)));
    QVERIFY2(tone.quietBlocks <= tone.blocks / 100, qPrintable(QString::number(tone.quietBlocks)));
}

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    TestPipeWireStack test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pipewire_stack.moc"
