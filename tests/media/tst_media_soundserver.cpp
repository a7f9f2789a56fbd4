// A real PulseAudio server, started for each test: its sources listed (default first,
// monitors last, each device once), recorded from, their input lines read; recordings played
// to its speakers; the server going away under a running graph and coming back; sources
// coming and going while the settings window is open; and a server that hangs at start-up,
// in the window and in the real program.
#include "PulseFixture.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"
#include "core/media/SampleGrabber.h"
#include "ui/capture/TfrmVideoSet.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/KeyPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace mediatest;

namespace
{

const QString kMic = QStringLiteral("Microphone");
const QString kMonitor = QStringLiteral("Monitor of Speakers");
const QString kDemoMic = QStringLiteral("Vidorra Demo Microphone");

QStringList names(const DeviceEnum& devices)
{
    QStringList out;
    for (int i = 0; i < devices.count(); ++i)
        out << devices.friendlyName(i);
    return out;
}

int indexOf(const DeviceEnum& devices, const QString& name)
{
    return names(devices).indexOf(name);
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A choice in a list as the user makes it.
void choose(QComboBox* box, const QString& name)
{
    const int index = items(box).indexOf(name);
    QVERIFY2(index >= 0, qPrintable(name));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

AppDeps depsIn(const QString& folder)
{
    AppDeps deps;
    deps.exeFolder = folder;
    deps.exeBaseName = QStringLiteral("vidorra");
    deps.siteHost = QStringLiteral("www.example.test");
    return deps;
}

// The camera start with its capture mark set: preview, picture and sound into the file.
// A short film with a tone, written without any device.
bool writeFilm(const QString& path)
{
    const QString launch =
        QStringLiteral("audiotestsrc num-buffers=30 samplesperbuffer=4800 freq=800 ! "
                       "audio/x-raw,format=S16LE,rate=48000,channels=2 ! avimux ! "
                       "filesink location=\"%1\"")
            .arg(path);
    ElementHandle pipeline =
        ElementHandle::adopt(gst_parse_launch(launch.toUtf8().constData(), nullptr));
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
    GstHandle<GstMessage> end = GstHandle<GstMessage>::adopt(gst_bus_timed_pop_filtered(
        bus.get(), 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
}

} // namespace

class TestMediaSoundServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QDir::tempPath() + "/vidorra-sound-XXXXXX"};
    std::unique_ptr<PulseServer> m_server;

private Q_SLOTS:
    void init()
    {
        qunsetenv("VIDORRA_DEMO_NODE_NAME");
        qunsetenv("VIDORRA_DEMO_LINES");
        m_server = std::make_unique<PulseServer>();
        m_server->useFromThisProcess();
    }
    void cleanup() { m_server.reset(); }

    void listsSourcesInOrder_data();
    void listsSourcesInOrder();
    void recordsTheChosenSource_data();
    void recordsTheChosenSource();
    void inputLines_data();
    void inputLines();
    void playsToTheServer_data();
    void playsToTheServer();
    void serverGoesAwayAndComesBack();
    void sourcesComeAndGo();
    void hungServerAtStartUp();
    void programStartsBesideAHungServer();
};

void TestMediaSoundServer::listsSourcesInOrder_data()
{
    QTest::addColumn<QString>("defaultSource");
    QTest::addColumn<QByteArray>("demo");
    QTest::addColumn<QByteArray>("nodeName"); // the demo microphone's node.name, if any
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("microphone is the default")
        << "mic" << QByteArray("none") << QByteArray() << QStringList{kMic, kMonitor};
    QTest::newRow("other inputs before the monitors")
        << "mic" << QByteArray("microphone") << QByteArray()
        << QStringList{kMic, kDemoMic, kMonitor};
    QTest::newRow("a default monitor stays behind the inputs")
        << "speakers.monitor" << QByteArray("none") << QByteArray() << QStringList{kMic, kMonitor};
    // PipeWire lists the server's sources under their node names beside the pulse provider.
    QTest::newRow("offered twice, listed once")
        << "mic" << QByteArray("microphone") << QByteArray("mic") << QStringList{kMic, kMonitor};
}

void TestMediaSoundServer::listsSourcesInOrder()
{
    QFETCH(QString, defaultSource);
    QFETCH(QByteArray, demo);
    QFETCH(QByteArray, nodeName);
    QFETCH(QStringList, expected);
    QVERIFY(m_server->start(defaultSource));
    useDemoDevices(demo.constData());
    if (!nodeName.isEmpty())
        qputenv("VIDORRA_DEMO_NODE_NAME", nodeName);
    DeviceEnum audio(DeviceEnum::Category::Audio);
    QCOMPARE(names(audio), expected);
}

void TestMediaSoundServer::recordsTheChosenSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("frequency");
    QTest::newRow("microphone") << kMic << 1000.0;
    QTest::newRow("what the speakers play") << kMonitor << 600.0;
}

void TestMediaSoundServer::recordsTheChosenSource()
{
    QFETCH(QString, source);
    QFETCH(double, frequency);
    QVERIFY(m_server->start());
    TonePlayer whistle, music;
    QVERIFY(whistle.startIntoPipe(1000, m_server->micPipe()));
    QVERIFY(music.start(600, TonePlayer::intoSpeakers()));

    useDemoDevices("camera");
    DeviceEnum video(DeviceEnum::Category::Video);
    DeviceEnum audio(DeviceEnum::Category::Audio);
    QVERIFY(indexOf(audio, source) >= 0);
    const QString file =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".avi");
    MediaSession session;
    FilterGraph& graph = graphOf(session);
    QString failure;
    QObject::connect(&graph, &FilterGraph::errorOccurred,
                     [&failure](const QString& message) { failure = message; });
    session.setVideoDevice(video.moniker(0));
    session.setAudioDevice(audio.moniker(indexOf(audio, source)));
    QVERIFY(session.startCamera(file));
    QVERIFY(session.recording());
    QVERIFY(runFor(graph, 4.0));
    const double seconds = graph.currentPosition() / 1e7;
    session.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const auto streams = probe(file);
    const StreamInfo* a = find(streams, "audio");
    const StreamInfo* v = find(streams, "video");
    QVERIFY(a && v);
    QVERIFY2(a->codecName.startsWith(QLatin1String("pcm_")), qPrintable(a->codecName));
    const double audioEnd = lastPacketTime(file, "a:0");
    const Tone tone = measureTone(file);
    qInfo("%s: %.2f s run, sound to %.2f s, %lld frames, %.1f Hz at %.3f", qPrintable(source),
          seconds, audioEnd, v->packets, tone.frequency, tone.rms);
    QVERIFY2(std::abs(audioEnd - seconds) <= 0.35, qPrintable(QString::number(audioEnd)));
    QVERIFY2(std::abs(tone.frequency - frequency) <= frequency * 0.03,
             qPrintable(QString::number(tone.frequency)));
    QVERIFY2(tone.rms > 0.2, qPrintable(QString::number(tone.rms))); // 0.5 sine: 0.35
    // The picture starts once the sound server has taken the recording stream, a few tenths
    // of a second after the graph's clock: the camera's count is checked loosely here.
    QVERIFY2(v->packets >= qint64(30 * (seconds - 0.6)), qPrintable(QString::number(v->packets)));
}

void TestMediaSoundServer::inputLines_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<bool>>("enabled");
    // Null and pipe sources have no ports; a sound card's source would list its jacks.
    QTest::newRow("server source") << kMic << false << QStringList{} << QList<bool>{};
    QTest::newRow("sink monitor") << kMonitor << false << QStringList{} << QList<bool>{};
    QTest::newRow("server gone") << kMic << true << QStringList{} << QList<bool>{};
    QTest::newRow("demo microphone")
        << kDemoMic << false << QStringList{"麦克风", "线路输入"} << QList<bool>{true, false};
}

void TestMediaSoundServer::inputLines()
{
    QFETCH(QString, device);
    QFETCH(bool, serverGone);
    QFETCH(QStringList, lines);
    QFETCH(QList<bool>, enabled);
    QVERIFY(m_server->start());
    useDemoDevices("microphone");
    DeviceEnum audio(DeviceEnum::Category::Audio);
    const MediaDevice chosen = audio.moniker(indexOf(audio, device));
    QVERIFY(!chosen.isNull());
    if (serverGone)
        m_server->stop();
    QElapsedTimer clock;
    clock.start();
    const QList<MediaDevice::InputLine> read = chosen.inputLines();
    QVERIFY2(clock.elapsed() < 2000, "reading the lines is bounded");
    QStringList readNames;
    QList<bool> readEnabled;
    for (const auto& line : read) {
        readNames << line.name;
        readEnabled << line.enabled;
    }
    QCOMPARE(readNames, lines);
    QCOMPARE(readEnabled, enabled);
}

void TestMediaSoundServer::playsToTheServer_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("server's speakers") << true;
    QTest::newRow("no sound output at all") << false;
}

void TestMediaSoundServer::playsToTheServer()
{
    QFETCH(bool, server);
    const QString film = m_dir.filePath(QStringLiteral("film.avi"));
    QVERIFY(QFile::exists(film) || writeFilm(film));
    if (server)
        QVERIFY(m_server->start());
    FilterGraph graph;
    graph.setActive(true);
    graph.renderFile(film);
    QElapsedTimer wall;
    wall.start();
    graph.run();
    if (server) {
        QString sinks, inputs;
        QVERIFY(m_server->pactl({"list", "short", "sinks"}, &sinks));
        const QString speakers = sinks.section(QLatin1Char('\t'), 0, 0);
        // index, sink, client, driver, sample format
        QTRY_VERIFY_WITH_TIMEOUT(m_server->pactl({"list", "short", "sink-inputs"}, &inputs) &&
                                     inputs.section(QLatin1Char('\t'), 1, 1) == speakers,
                                 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(graph.currentPosition() >= qint64(2e7), 10000);
    // Real speed, whether a sound device paces the clock or not.
    QVERIFY2(wall.elapsed() > 1700 && wall.elapsed() < 6000,
             qPrintable(QString::number(wall.elapsed())));
    graph.stop();
}

// The server goes away while the camera runs and records from it: the graph reports an
// error, the settings mark the graph for rebuilding, and once the server is back the next
// start lists its sources afresh and records from it again.
void TestMediaSoundServer::serverGoesAwayAndComesBack()
{
    QVERIFY(m_server->start());
    auto whistle = std::make_unique<TonePlayer>();
    QVERIFY(whistle->startIntoPipe(1000, m_server->micPipe()));
    useDemoDevices("camera");
    AppDeps deps;
    deps.exeFolder = m_dir.path();
    deps.exeBaseName = QStringLiteral("vidorra");
    deps.siteHost = QStringLiteral("www.example.test");
    MediaSession session;
    TfrmVideoSet set(session, deps);
    QCOMPARE(session.audioDevice().friendlyName(), kMic);
    QString failure;
    QObject::connect(&graphOf(session), &FilterGraph::errorOccurred,
                     [&failure](const QString& message) { failure = message; });

    QVERIFY(session.startCamera(m_dir.filePath(QStringLiteral("before.avi"))));
    QVERIFY(runFor(graphOf(session), 1.0));
    QVERIFY(!session.NeedsReinit());

    // The recording keeps its picture and goes on with silence; the user is told once.
    QSignalSpy interrupted(&session, &MediaSession::recordingInterrupted);
    whistle.reset(); // a writer into a pipe nobody reads would be killed by the system
    m_server->stop();
    QTRY_COMPARE_WITH_TIMEOUT(interrupted.count(), 1, 5000);
    QCOMPARE(interrupted.at(0).at(1).value<MediaSession::RecordingTrouble>(),
             MediaSession::RecordingTrouble::SoundLost);
    QVERIFY(session.recording());
    QVERIFY(runFor(graphOf(session), 1.0));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const double beforeSeconds = graphOf(session).currentPosition() / 1e7;
    session.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
    const QString before = m_dir.filePath(QStringLiteral("before.avi"));
    const double pictureEnd = lastPacketTime(before, "v:0");
    const double soundEnd = lastPacketTime(before, "a:0");
    const QByteArray ends = QStringLiteral("stopped at %1 s, picture to %2 s, sound to %3 s")
                                .arg(beforeSeconds)
                                .arg(pictureEnd)
                                .arg(soundEnd)
                                .toUtf8();
    QVERIFY2(std::abs(pictureEnd - beforeSeconds) <= 0.35, ends.constData());
    QVERIFY2(std::abs(soundEnd - beforeSeconds) <= 0.35, ends.constData());
    session.setNeedsReinit(true); // the user's next start lists the devices afresh

    QVERIFY(m_server->start());
    whistle = std::make_unique<TonePlayer>();
    QVERIFY(whistle->startIntoPipe(1000, m_server->micPipe()));
    session.initMonitor();
    QVERIFY(!session.NeedsReinit());
    QVERIFY(!graphOf(session).active());
    QCOMPARE(set.CB_AudioCapFilters->itemText(0), kMic);
    QCOMPARE(session.audioDevice().friendlyName(), kMic);

    failure.clear();
    const QString after = m_dir.filePath(QStringLiteral("after.avi"));
    QVERIFY(session.startCamera(after));
    QVERIFY(runFor(graphOf(session), 2.0));
    QVERIFY(session.grabber().frameCount() > 0);
    const double seconds = graphOf(session).currentPosition() / 1e7;
    session.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const double audioEnd = lastPacketTime(after, "a:0");
    QVERIFY2(std::abs(audioEnd - seconds) <= 0.35, qPrintable(QString::number(audioEnd)));
    const Tone tone = measureTone(after);
    QVERIFY2(std::abs(tone.frequency - 1000) <= 30, qPrintable(QString::number(tone.frequency)));
}

// Sources plugged in and out (modules loaded and unloaded) while the settings window is open
// and the camera runs: the list follows in a second or two, in its order (default first,
// monitors last), the chosen source stays chosen, and the running graph is left alone. A
// chosen source that goes before the next recording: that start chooses afresh, and the
// recording has its sound.
void TestMediaSoundServer::sourcesComeAndGo()
{
    QVERIFY(m_server->start());
    TonePlayer whistle;
    QVERIFY(whistle.startIntoPipe(1000, m_server->micPipe()));
    useDemoDevices("camera");
    MediaSession session;
    TfrmVideoSet set(session, depsIn(m_dir.path()));
    QComboBox* list = set.CB_AudioCapFilters;
    QCOMPARE(items(list), (QStringList{kMic, kMonitor}));
    QCOMPARE(session.audioDevice().friendlyName(), kMic);

    QVERIFY(session.startCamera());
    QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > 0, 10000);
    QSignalSpy rebuilt(&session, &MediaSession::graphRebuilt);

    const QString headset =
        m_server->loadModule({"module-null-source", "source_name=headset", "description=Headset"});
    QVERIFY(!headset.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(items(list), (QStringList{kMic, "Headset", kMonitor}), 5000);
    QCOMPARE(list->currentIndex(), 0);
    const QString extra = m_server->loadModule(
        {"module-null-sink", "sink_name=extra", "sink_properties=device.description=Extra"});
    QVERIFY(!extra.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(items(list),
                              (QStringList{kMic, "Headset", kMonitor, "Monitor of Extra"}), 5000);
    QVERIFY(m_server->unloadModule(extra));
    QTRY_COMPARE_WITH_TIMEOUT(items(list), (QStringList{kMic, "Headset", kMonitor}), 5000);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(session.audioDevice().friendlyName(), kMic);
    // The camera ran on through all of it.
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(graphOf(session).state(), FilterGraph::State::Running);
    const quint64 frames = session.grabber().frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > frames + 10, 10000);
    QVERIFY(!session.NeedsReinit());

    // The headset chosen, then unplugged before the recording starts.
    choose(list, QStringLiteral("Headset"));
    QCOMPARE(session.audioDevice().friendlyName(), QStringLiteral("Headset"));
    QVERIFY(m_server->unloadModule(headset));
    QTRY_COMPARE_WITH_TIMEOUT(items(list), (QStringList{kMic, kMonitor}), 5000);
    QCOMPARE(list->currentIndex(), -1);
    session.stop();
    const QString file = m_dir.filePath(QStringLiteral("after-headset.avi"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("the chosen sound device Headset has gone; this camera "
                                            "start uses Microphone$"));
    QVERIFY(session.startCamera(file));
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(session.audioDevice().friendlyName(), kMic);
    QVERIFY(runFor(graphOf(session), 2.0));
    session.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
    const Tone tone = measureTone(file);
    QVERIFY2(std::abs(tone.frequency - 1000) <= 30, qPrintable(QString::number(tone.frequency)));
}

// A server that hangs (stopped dead) while the settings window is made: the window comes up
// after the listing's deadline with the other providers' devices, the camera starts, a later
// listing does not wait again, and once the server goes on its sources are listed again,
// without anyone asking.
void TestMediaSoundServer::hungServerAtStartUp()
{
    QVERIFY(m_server->start());
    useDemoDevices("camera,microphone");
    m_server->pause();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("device provider pulsedeviceprovider did not answer "
                                            "within \\d+ ms"));
    QElapsedTimer clock;
    clock.start();
    MediaSession session;
    TfrmVideoSet set(session, depsIn(m_dir.path()));
    const qint64 made = clock.elapsed();
    qInfo("the window was made in %lld ms beside the hung server", made);
    QVERIFY2(made < 10000, qPrintable(QString::number(made))); // not held back for good
    QCOMPARE(items(set.CB_VideoCapFilters), QStringList{"Vidorra Demo Camera"});
    QCOMPARE(items(set.CB_AudioCapFilters), QStringList{kDemoMic});

    // A later listing leaves the stuck provider out at once instead of waiting again.
    clock.restart();
    DeviceEnum audio(DeviceEnum::Category::Audio);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(names(audio), QStringList{kDemoMic});

    QVERIFY(session.startCamera());
    QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > 0, 10000);

    m_server->resume();
    QTRY_COMPARE_WITH_TIMEOUT(items(set.CB_AudioCapFilters),
                              (QStringList{kMic, kDemoMic, kMonitor}), 10000);
    QCOMPARE(session.audioDevice().friendlyName(), kDemoMic);
    QCOMPARE(graphOf(session).state(), FilterGraph::State::Running);
    DeviceEnum again(DeviceEnum::Category::Audio);
    QCOMPARE(names(again), (QStringList{kMic, kDemoMic, kMonitor}));
}

// The real program beside a hung server: its window comes up and shows the camera, and it
// ends at once when told to, whatever thread still waits on the server.
void TestMediaSoundServer::programStartsBesideAHungServer()
{
    const QString program = qEnvironmentVariable("VIDORRA_EXE");
    if (program.isEmpty())
        QSKIP("VIDORRA_EXE names no program");
    QVERIFY(m_server->start());
    m_server->pause();
    QTemporaryDir dir;
    const QString exe = copyProgramInto(dir.path(), program);
    QVERIFY(!exe.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), QStringLiteral("camera,microphone"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vidorra.media.debug=true"));
    QProcess p;
    p.setProgram(exe);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    QVERIFY(p.waitForStarted());
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("first frame painted"), 30000);
    QVERIFY2(log.contains("pulsedeviceprovider did not answer"), log.constData());
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY2(p.waitForFinished(15000), "the program did not end beside the hung server");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

int main(int argc, char** argv)
{
    // The tone writer feeds a pipe whose reader is the server; should the server go first,
    // the write fails instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    gst_init(&argc, &argv); // the tone players are made before any graph
    PreviewingApplication app(argc, argv);
    TestMediaSoundServer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_media_soundserver.moc"
