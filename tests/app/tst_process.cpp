// The real executable: a termination signal closes it as the close box does, on a real X
// server it shows the camera's picture a little after its one-second start-up timer, and at
// its start it completes what a killed run left, telling once of what it cannot complete.
#include "tests/support/MediaProbe.h"
#include "tests/support/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helpAndVersionNeedNoWindow_data();
    void helpAndVersionNeedNoWindow();
    void unknownArgumentIsReportedAndTheProgramRuns();
    void sigtermWritesSettings_data();
    void sigtermWritesSettings();
    void showsThePictureOnAnXServer();
    void killedRecordingIsCompletedAtTheNextStart_data();
    void killedRecordingIsCompletedAtTheNextStart();
    void unrepairableRecordingIsToldOnce();
};

void TestProcess::helpAndVersionNeedNoWindow_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("answer"); // the start of what the console shows
    QTest::newRow("--help") << "--help"
                            << "用法：vidorra [--help | --version]\n";
    QTest::newRow("-h") << "-h"
                        << "用法：vidorra [--help | --version]\n";
    QTest::newRow("--version") << "--version"
                               << "vidorra 1.0\n";
    QTest::newRow("-v") << "-v"
                        << "vidorra 1.0\n";
    QTest::newRow("after another") << "--bogus --help"
                                   << "用法：vidorra";
}

// Answered on the console and nothing else: no window (the display named does not exist, so
// a window would end the program with an error), no media framework (it would write its
// registry), no settings or recording folder.
void TestProcess::helpAndVersionNeedNoWindow()
{
    QFETCH(QString, argument);
    QFETCH(QString, answer);
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65000"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString registry = dir.path() + QStringLiteral("/registry.bin");
    env.insert(QStringLiteral("GST_REGISTRY"), registry);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, argument.split(QLatin1Char(' ')));
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.startsWith(answer), qPrintable(out));
    QVERIFY2(p.readAllStandardError().isEmpty(), "something more was said");
    QVERIFY(!QFile::exists(registry));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("vidorra")}));
}

// An argument nobody knows is said on the console; the program then runs as usual.
void TestProcess::unknownArgumentIsReportedAndTheProgramRuns()
{
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {QStringLiteral("--bogus")});
    QVERIFY(p.waitForStarted());
    // The first list scan creates the recording folder: the window is up by then.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.path() + QStringLiteral("/REC")).exists(), 30000);
    ::kill(p.processId(), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString console = QString::fromUtf8(p.readAll());
    QVERIFY2(console.contains(QStringLiteral("vidorra.app: unknown argument ignored: --bogus")),
             qPrintable(console));
}

void TestProcess::sigtermWritesSettings_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestProcess::sigtermWritesSettings()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    // The executable keeps its settings beside itself, so it runs from a folder of its own.
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    QProcess p;
    p.setProgram(exe);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    QVERIFY(p.waitForStarted());
    // The first list scan creates the recording folder: the window is up by then.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.path() + QStringLiteral("/REC")).exists(), 30000);
    ::kill(p.processId(), signal);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile ini(dir.path() + QStringLiteral("/defualt.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    QVERIFY2(text.contains(QStringLiteral("RECPath=") + dir.path() + QStringLiteral("/REC")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("autoSaveToPath=1")));
}

namespace
{
// The screen's pixels in `area`, as 8-bit RGB, read with ffmpeg's X11 grabber.
QByteArray grab(const QString& display, const QRect& area)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                  QStringLiteral("%1x%2").arg(area.width()).arg(area.height()),
                  QStringLiteral("-i"),
                  QStringLiteral("%1+%2,%3").arg(display).arg(area.x()).arg(area.y()),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                  QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    return ffmpeg.readAllStandardOutput();
}
} // namespace

void TestProcess::showsThePictureOnAnXServer()
{
    XServer x;
    if (!x.start(QStringLiteral("1280x1024x24")))
        QSKIP("no Xvfb here");
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    // The web panel's browser is a library that the program finds beside itself.
    const QString browser = QStringLiteral("/libvidorra_web.so");
    QVERIFY(QFile::copy(QFileInfo(qEnvironmentVariable("VIDORRA_EXE")).path() + browser,
                        dir.path() + browser));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), QStringLiteral("camera,microphone"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("vidorra.media.debug=true;vidorra.web.debug=true"));
    QProcess p;
    p.setProgram(exe);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    QVERIFY(p.waitForStarted());
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("first frame painted"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("web browser ready"), 60000);

    // The middle of the video area of the window, which stands at its fixed place: the demo
    // camera's dark blue picture, not the idle black.
    const QRect middle(520, 280, 60, 40);
    QByteArray pixels;
    QTRY_VERIFY_WITH_TIMEOUT(
        (pixels = grab(x.display, middle)).size() == middle.width() * middle.height() * 3, 30000);
    qint64 red = 0, blue = 0;
    for (qsizetype i = 0; i + 2 < pixels.size(); i += 3) {
        red += uchar(pixels[i]);
        blue += uchar(pixels[i + 2]);
    }
    const qint64 n = pixels.size() / 3;
    QVERIFY2(blue / n > 40 && blue > red,
             qPrintable(QStringLiteral("mean red %1, blue %2").arg(red / n).arg(blue / n)));
    ::kill(p.processId(), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

void TestProcess::killedRecordingIsCompletedAtTheNextStart_data()
{
    QTest::addColumn<QString>("devices");
    QTest::newRow("after the first picture") << QStringLiteral("camera,microphone");
    QTest::newRow("without a camera") << QStringLiteral("none");
}

// A recording whose writer was killed (the same multiplexer, here in a process of its own)
// lies in the recording folder when the program starts: it completes it in the background.
void TestProcess::killedRecordingIsCompletedAtTheNextStart()
{
    QFETCH(QString, devices);
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("REC")));
    const QString killed = dir.path() + QStringLiteral("/REC/1.avi");
    QVERIFY(mediatest::killedWriter(
        {QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
         QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"), QStringLiteral("!"),
         QStringLiteral("avenc_mpeg4")},
        killed, 60000));
    QByteArray header = [&] {
        QFile f(killed);
        return f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
    }();
    QVERIFY(header.startsWith("RIFF"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), devices);
    QProcess p;
    p.setProgram(exe);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    QVERIFY(p.waitForStarted());
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("completed the recording"), 60000);
    ::kill(p.processId(), SIGTERM);
    QVERIFY(p.waitForFinished(30000));

    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_frames,nb_read_packets"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), killed});
    QVERIFY(probe.waitForFinished(30000));
    const QList<QByteArray> counts = probe.readAllStandardOutput().trimmed().split(',');
    QCOMPARE(counts.size(), 2);
    QVERIFY(counts[0].toLongLong() > 10);
    QCOMPARE(counts[0], counts[1]); // the header counts every frame that is there
}

// Recordings that cannot be completed (a killed writer's, whose main header was overwritten
// since) are told about at the first start, then left alone while they stay as they were;
// one that changed is tried, and told about, again. The note of them, beside the settings,
// forgets a recording that is gone and never touches the settings themselves.
void TestProcess::unrepairableRecordingIsToldOnce()
{
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("REC")));
    // A name a note of one path a line must keep whole.
    const QString broken = dir.path() + QStringLiteral("/REC/录像 50%.avi");
    const QString gone = dir.path() + QStringLiteral("/REC/2.avi");
    for (const QString& file : {broken, gone}) {
        QVERIFY(mediatest::killedWriter(
            {QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
             QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"), QStringLiteral("!"),
             QStringLiteral("avenc_mpeg4")},
            file, 60000));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(24));
        QCOMPARE(f.read(4), QByteArray("avih"));
        QVERIFY(f.seek(24));
        QCOMPARE(f.write("xxxx"), 4);
    }
    const QString ini = dir.path() + QStringLiteral("/defualt.ini");
    const QString note = dir.path() + QStringLiteral("/unrepairable.txt");
    const auto told = [](const QByteArray& log, const QString& file) {
        qsizetype n = 0;
        for (const QByteArray& line : log.split('\n'))
            n += line.contains(file.toUtf8()) && line.contains("cannot be completed:");
        return n;
    };
    const auto said = [](const QByteArray& log, const QString& file, const char* text) {
        for (const QByteArray& line : log.split('\n'))
            if (line.contains(file.toUtf8()) && line.contains(text))
                return true;
        return false;
    };

    struct Start {
        const char* before; // what happens to the files before the program starts
        bool toldAgain;     // whether the broken recording is told about
    };
    const Start starts[] = {{"nothing", true},
                            {"the other recording deleted", false},
                            {"its time changed", true},
                            {"nothing", false},
                            {"bytes added to it", true}};
    for (const Start& start : starts) {
        const QByteArray before = start.before;
        if (before == "the other recording deleted") {
            QVERIFY(QFile::remove(gone));
        } else if (before != "nothing") {
            QFile f(broken);
            QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Append));
            if (before == "its time changed")
                QVERIFY(f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(60),
                                      QFileDevice::FileModificationTime));
            else
                QCOMPARE(f.write("JUNK"), 4);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), QStringLiteral("none"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vidorra.media.debug=true"));
        QProcess p;
        p.setProgram(exe);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start();
        QVERIFY(p.waitForStarted());
        // The pass over the folder is through once each recording is told about or left alone.
        const char* awaited = start.toldAgain ? "cannot be completed:" : "left alone";
        QByteArray log;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (log += p.readAll(),
             said(log, broken, awaited) && (!QFile::exists(gone) || said(log, gone, "cannot be"))),
            qPrintable(QStringLiteral("%1: %2").arg(before, QString::fromUtf8(log))), 60000);
        ::kill(p.processId(), SIGTERM);
        QVERIFY(p.waitForFinished(30000));
        log += p.readAll();

        const QString what = QString::fromUtf8(before + ":\n" + log);
        QVERIFY2(told(log, broken) == (start.toldAgain ? 1 : 0), qPrintable(what));
        QVERIFY2(told(log, gone) == (before == "nothing" && start.toldAgain ? 1 : 0),
                 qPrintable(what));
        QFile n(note);
        QVERIFY(n.open(QIODevice::ReadOnly));
        const QByteArray noted = n.readAll();
        QVERIFY2(noted.contains("50%25.avi"), noted.constData());
        QCOMPARE(noted.contains("/2.avi"), QFile::exists(gone));
        QFile settings(ini);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("RECPath="));
        QVERIFY(!QFile::exists(note + QStringLiteral(".writing")));
    }
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
