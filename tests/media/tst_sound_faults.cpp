// Recordings on real sound servers that hang, die or lose their source: PulseAudio and a
// PipeWire stack (pipewire, wireplumber, pipewire-pulse), each started for the test. The window
// as a user drives it must keep answering, every recording keeps its picture, the user is told
// once, and the file is complete and listed.
#include "PipeWireFixture.h"
#include "PulseFixture.h"
#include "tests/support/AppFixture.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/SessionInternals.h"
#include "tests/support/XServer.h"

#include "app/Application.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

using namespace mediatest;

namespace
{

const QString kSoundLost = QStringLiteral("声音设备已断开，录像继续进行，此后没有声音。");
const QString kNoSound = QStringLiteral("声音设备没有响应，录像只有图像，没有声音。");

// The longest the GUI thread went without turning its event loop, while it is watched.
class LoopLatency
{
public:
    LoopLatency()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_worst = std::max(m_worst, m_clock.restart()); });
        m_clock.start();
        m_timer.start(10);
    }
    qint64 worstMs() const { return std::max(m_worst, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// A sound server of either kind, as the cases use it.
struct SoundStack {
    virtual ~SoundStack() = default;
    virtual bool start() = 0;  // with a live 1 kHz tone into its default source
    virtual void hang() = 0;   // SIGSTOP: the sockets stay, nothing answers
    virtual void resume() = 0; // SIGCONT
    virtual void kill() = 0;   // SIGKILL
    virtual bool removeSource() = 0;
    virtual QString sourceName() const = 0; // as the device list shows it
};

struct PulseStack : SoundStack {
    PulseServer server;
    std::unique_ptr<TonePlayer> tone;
    bool start() override
    {
        server.useFromThisProcess();
        tone = std::make_unique<TonePlayer>();
        return server.start() && tone->startIntoPipe(1000, server.micPipe());
    }
    void hang() override { server.pause(); }
    void resume() override { server.resume(); }
    void kill() override
    {
        tone.reset();
        server.kill();
    }
    bool removeSource() override
    {
        tone.reset();
        return server.pactl(
            {QStringLiteral("unload-module"), QStringLiteral("module-pipe-source")});
    }
    QString sourceName() const override { return QStringLiteral("Microphone"); }
};

struct PipeWireStackAdapter : SoundStack {
    PipeWireStack stack;
    bool start() override
    {
        stack.useFromThisProcess();
        return stack.start() && stack.playTone(1000);
    }
    void hang() override { stack.pause(); }
    void resume() override { stack.resume(); }
    void kill() override { stack.kill(); }
    bool removeSource() override { return stack.removeSource(); }
    QString sourceName() const override { return PipeWireStack::micDescription(); }
};

std::unique_ptr<SoundStack> makeStack(const QString& kind)
{
    if (kind == QLatin1String("pipewire"))
        return std::make_unique<PipeWireStackAdapter>();
    return std::make_unique<PulseStack>();
}

enum class Fault { Kill, Hang, RemoveSource };
enum class When { MidRecording, BeforeStart };

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(When)

class TestSoundFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    TfrmVideoForm* w = nullptr;

    void openWindow()
    {
        useDemoDevices("camera");
        f = std::make_unique<AppFixture>();
        w = &f->create();
        const QString rec = f->path(QStringLiteral("REC"));
        QDir().mkpath(rec);
        w->library().EdtRECPath->setText(rec);
        w->library().RecPath = rec;
        w->library().setAutoSaveTag(1);
        w->library().RefreshRecordingList();
    }
    void click(const char* name)
    {
        auto* button = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        button->click();
    }
    bool listed(const QString& path) const
    {
        return !w->library()
                    .LbVideoList->findItems(QFileInfo(path).fileName(), Qt::MatchExactly)
                    .isEmpty();
    }
    // Lets the running graph's clock move on by `seconds` from now.
    bool runOn(double seconds)
    {
        return runFor(graphOf(w->session()),
                      graphOf(w->session()).currentPosition() / 1e7 + seconds);
    }
    // Frames the preview got within `ms` of now.
    quint64 framesWithin(int ms)
    {
        const quint64 before = w->session().grabber().frameCount();
        QTest::qWait(ms);
        return w->session().grabber().frameCount() - before;
    }

private Q_SLOTS:
    void init() { qputenv("VIDORRA_DEMO_DEVICES", "camera"); }
    void cleanup()
    {
        if (f)
            f->destroy();
        f.reset();
        w = nullptr;
    }

    void recordsThroughPipeWire();
    void serverFails_data();
    void serverFails();
    void terminationWhileTheServerHangs_data();
    void terminationWhileTheServerHangs();
    void realProgramEndsBesideAHungServer_data();
    void realProgramEndsBesideAHungServer();
};

// A PipeWire desktop: the picture whole, the sound as long as the picture, the tone heard, in
// the format the settings window states.
void TestSoundFaults::recordsThroughPipeWire()
{
    PipeWireStackAdapter stack;
    QVERIFY(stack.start());
    openWindow();
    QCOMPARE(w->session().audioDevice().friendlyName(), stack.sourceName());
    const QString stated = w->frmVideoSet()->CB_AudioFormats->currentText();
    click("BtnStartRec");
    const QString file = w->capture().CaptureFileName();
    QVERIFY(w->session().recording());
    QElapsedTimer wall;
    wall.start();
    QVERIFY(runFor(graphOf(w->session()), 6.0));
    click("BtnStopCam");
    const double seconds = wall.elapsed() / 1000.0;
    QTRY_VERIFY_WITH_TIMEOUT(!w->session().finishing(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(listed(file), 5000);
    QVERIFY2(f->messages.texts.isEmpty(), qPrintable(f->messages.texts.join('\n')));

    const QList<StreamInfo> streams = probe(file);
    const StreamInfo* video = find(streams, "video");
    const StreamInfo* audio = find(streams, "audio");
    QVERIFY(video && audio);
    QCOMPARE(headerFrames(file), video->packets);
    const double picture = lastPacketTime(file, "v:0");
    const double sound = lastPacketTime(file, "a:0");
    qInfo("%.2f s of wall clock: %lld frames (%.2f s), sound %.2f s", seconds, video->packets,
          picture, sound);
    QVERIFY2(video->packets >= qint64(picture * 30 * 0.99), qPrintable(QString::number(picture)));
    QVERIFY2(picture > 5.5, qPrintable(QString::number(picture)));
    QVERIFY2(std::abs(sound - picture) <= 0.1,
             qPrintable(QStringLiteral("%1 against %2").arg(sound).arg(picture)));
    // What the settings window states is what the file holds.
    qInfo("stated: %s; in the file: %s", qPrintable(stated), qPrintable(audioFormat(file)));
    QVERIFY2(stated.contains(QStringLiteral("2 声道")), qPrintable(stated));
    QCOMPARE(audioFormat(file), QStringLiteral("s16le 48000 2"));
    const Tone tone = measureTone(file);
    QVERIFY2(std::abs(tone.frequency - 1000) <= 30, qPrintable(QString::number(tone.frequency)));
    QVERIFY2(tone.rms > 0.05, qPrintable(QString::number(tone.rms)));
}

void TestSoundFaults::serverFails_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<When>("when");
    for (const char* server : {"pulseaudio", "pipewire"}) {
        const auto row = [server](const char* what, Fault fault, When when) {
            QTest::addRow("%s: %s", server, what) << QString::fromLatin1(server) << fault << when;
        };
        row("killed mid-recording", Fault::Kill, When::MidRecording);
        row("hung mid-recording", Fault::Hang, When::MidRecording);
        row("source removed mid-recording", Fault::RemoveSource, When::MidRecording);
        row("hung before the start", Fault::Hang, When::BeforeStart);
        row("killed before the start", Fault::Kill, When::BeforeStart);
    }
}

// The server fails under a recording or before it: the window answers throughout, the
// picture goes on, one message tells what happened to the sound, and the stop completes a
// file with both streams that the list shows.
void TestSoundFaults::serverFails()
{
    QFETCH(QString, server);
    QFETCH(Fault, fault);
    QFETCH(When, when);
    std::unique_ptr<SoundStack> stack = makeStack(server);
    QVERIFY(stack->start());
    openWindow();
    QCOMPARE(w->session().audioDevice().friendlyName(), stack->sourceName());
    const auto inflict = [&] {
        switch (fault) {
        case Fault::Kill:
            stack->kill();
            break;
        case Fault::Hang:
            stack->hang();
            break;
        case Fault::RemoveSource:
            QVERIFY(stack->removeSource());
            break;
        }
    };

    LoopLatency latency;
    if (when == When::BeforeStart)
        inflict();
    QElapsedTimer clock;
    clock.start();
    click("BtnStartRec");
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    const QString file = w->capture().CaptureFileName();
    QVERIFY(w->session().recording());
    QVERIFY(runFor(graphOf(w->session()), 1.5));
    if (when == When::MidRecording) {
        QVERIFY(f->messages.texts.isEmpty());
        clock.restart();
        inflict();
    }
    const QString expected = when == When::MidRecording ? kSoundLost : kNoSound;
    QTRY_VERIFY_WITH_TIMEOUT(!f->messages.texts.isEmpty(), 8000);
    qInfo("told after %lld ms: %s", clock.elapsed(), qPrintable(f->messages.texts.join(' ')));
    QCOMPARE(f->messages.texts, QStringList{expected});
    if (when == When::MidRecording)
        QVERIFY2(clock.elapsed() <= 2500, qPrintable(QString::number(clock.elapsed())));
    // The picture goes on, in the preview and into the file.
    QVERIFY(w->session().recording());
    QVERIFY2(framesWithin(1000) >= 15, "the picture stalled with the sound");
    QVERIFY(runOn(1.0));
    const double seconds = graphOf(w->session()).currentPosition() / 1e7;

    clock.restart();
    click("BtnStopCam");
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!w->session().finishing(), 6000);
    QTRY_VERIFY_WITH_TIMEOUT(listed(file), 5000);
    QCOMPARE(f->messages.texts.size(), 1);
    QVERIFY2(latency.worstMs() < 1000, qPrintable(QString::number(latency.worstMs())));
    qInfo("the event loop waited %lld ms at the most", latency.worstMs());

    const QList<StreamInfo> streams = probe(file);
    const StreamInfo* video = find(streams, "video");
    QVERIFY(video && find(streams, "audio"));
    QCOMPARE(headerFrames(file), video->packets);
    const double picture = lastPacketTime(file, "v:0");
    const double sound = lastPacketTime(file, "a:0");
    QVERIFY2(std::abs(picture - seconds) <= 0.35 && std::abs(sound - picture) <= 0.35,
             qPrintable(QStringLiteral("stopped at %1 s, picture %2 s, sound %3 s")
                            .arg(seconds)
                            .arg(picture)
                            .arg(sound)));
    QVERIFY2(video->packets >= qint64(picture * 30 * 0.95),
             qPrintable(QString::number(video->packets)));

    // A second recording while the server still fails: the window is not held either.
    f->messages.texts.clear();
    clock.restart();
    click("BtnStartRec");
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(runOn(0.5));
    click("BtnStopCam");
    QTRY_VERIFY_WITH_TIMEOUT(!w->session().finishing(), 6000);
    QVERIFY2(latency.worstMs() < 1000, qPrintable(QString::number(latency.worstMs())));
    stack->resume();
}

void TestSoundFaults::terminationWhileTheServerHangs_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("pulseaudio") << QStringLiteral("pulseaudio");
    QTest::newRow("pipewire") << QStringLiteral("pipewire");
}

// SIGTERM while the server hangs under a recording: the window closes as its close box does,
// the recording is completed, and it is all over well within five seconds.
void TestSoundFaults::terminationWhileTheServerHangs()
{
    QFETCH(QString, server);
    std::unique_ptr<SoundStack> stack = makeStack(server);
    QVERIFY(stack->start());
    openWindow();
    bool closed = false;
    QObject context;
    installTerminationSignals(&context, [&] {
        w->close();
        closed = true;
    });
    click("BtnStartRec");
    const QString file = w->capture().CaptureFileName();
    QVERIFY(runFor(graphOf(w->session()), 1.5));
    stack->hang();
    QVERIFY(runOn(1.0));
    QElapsedTimer clock;
    clock.start();
    ::kill(::getpid(), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(closed, 2000);
    f->destroy(); // the end of the program: the session and its devices go
    qInfo("ended %lld ms after the signal", clock.elapsed());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    const QList<StreamInfo> streams = probe(file);
    const StreamInfo* video = find(streams, "video");
    QVERIFY2(video && find(streams, "audio"), qPrintable(file));
    QVERIFY2(video->packets > 60, qPrintable(QStringLiteral("%1 frames, picture %2 s, sound %3 s")
                                                 .arg(video->packets)
                                                 .arg(lastPacketTime(file, "v:0"))
                                                 .arg(lastPacketTime(file, "a:0"))));
    QCOMPARE(headerFrames(file), video->packets);
    stack->resume();
}

void TestSoundFaults::realProgramEndsBesideAHungServer_data()
{
    terminationWhileTheServerHangs_data();
}

// The real program on an X server: a recording started with a click, the server stopped dead
// under it, then SIGTERM. The program ends within five seconds and its recording is complete.
void TestSoundFaults::realProgramEndsBesideAHungServer()
{
    QFETCH(QString, server);
    const QString program = qEnvironmentVariable("VIDORRA_EXE");
    if (program.isEmpty())
        QSKIP("VIDORRA_EXE names no program");
    XServer x;
    if (!x.start(QStringLiteral("1280x1024x24")))
        QSKIP("no Xvfb here");
    std::unique_ptr<SoundStack> stack = makeStack(server);
    QVERIFY(stack->start());
    // Where the button is: the window's own layout, made here, at the place the program puts
    // its window on a desktop without a manager.
    openWindow();
    auto* button = w->findChild<QAbstractButton*>(QStringLiteral("BtnStartRec"));
    QVERIFY(button);
    const QPoint at = QPoint(20, 20) + button->mapTo(w, button->rect().center());
    cleanup();

    QTemporaryDir dir;
    const QString exe = copyProgramInto(dir.path(), program);
    QVERIFY(!exe.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), QStringLiteral("camera"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vidorra.media.debug=true"));
    QProcess p;
    p.setProgram(exe);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    QVERIFY(p.waitForStarted());
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("first frame painted"), 60000);
    const QStringList click = {QStringLiteral("mousemove"), QString::number(at.x()),
                               QString::number(at.y()), QStringLiteral("click"),
                               QStringLiteral("1")};
    QProcessEnvironment tool = QProcessEnvironment::systemEnvironment();
    tool.insert(QStringLiteral("DISPLAY"), x.display);
    QProcess xdotool;
    xdotool.setProcessEnvironment(tool);
    xdotool.start(QStringLiteral("xdotool"), click);
    QVERIFY(xdotool.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("the recording's sound flows"), 20000);
    QTest::qWait(1500); // a recording of some length, then the server stops dead
    stack->hang();
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("goes on without sound"), 10000);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY2(p.waitForFinished(5000), "the program did not end within 5 s");
    qInfo("ended %lld ms after SIGTERM", clock.elapsed());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString file = dir.path() + QStringLiteral("/REC/1.avi");
    const QList<StreamInfo> streams = probe(file);
    const StreamInfo* video = find(streams, "video");
    QVERIFY2(video && find(streams, "audio"), log.constData());
    QVERIFY2(video->packets > 60, qPrintable(QString::number(video->packets)));
    QCOMPARE(headerFrames(file), video->packets);
    stack->resume();
}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    gst_init(&argc, &argv);
    PreviewingApplication app(argc, argv);
    TestSoundFaults test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sound_faults.moc"
