// Faults from outside: the camera going away mid-preview and mid-recording, a recording
// folder on a full or read-only file system, and a settings write killed half-way.
#include "SoakUtil.h"
#include "core/media/AviRepair.h"
#include "tests/support/TestMain.h"
#include "ui/widgets/KeyPreview.h"

#include "core/platform/IniFile.h"

#include <QProcess>
#include <QSignalSpy>

#include <csignal>

using namespace soak;
using namespace mediatest;

namespace
{

constexpr int kIniKeys = 40;
constexpr int kIniValueBytes = 1500;

// The value a settings writer stores under key `key` in its write number `generation`:
// long enough that a torn file would cut one, and telling which write it came from.
QString iniValue(int generation, int key)
{
    const QString unit = QStringLiteral("%1.%2;").arg(generation).arg(key);
    QString v;
    while (v.size() + unit.size() <= kIniValueBytes)
        v += unit;
    return v;
}

// Child process: writes every key, says "ready" once the file is complete, then rewrites
// the keys one by one in ever newer generations until it is killed.
int iniWriterChild(const QString& path)
{
    IniFile ini(path);
    for (int generation = 0;; ++generation) {
        for (int key = 0; key < kIniKeys; ++key)
            ini.writeString(QStringLiteral("default"), QStringLiteral("k%1").arg(key),
                            iniValue(generation, key));
        if (generation == 0) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
}

// Waits for the demo camera's error and for the rebuild that follows it within a tick.
void waitForRebuild(Window& win, QSignalSpy& errors)
{
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!win.session().NeedsReinit() && !win.graph().active(), 10000);
}

// The file decodes in our own player: the graph runs and frames reach the picture.
void verifyPlays(Window& win, const QString& file)
{
    win.w->playback().PlayRecording(file);
    QVERIFY2(!win.session().NeedsReinit(), qPrintable(file));
    QCOMPARE(win.graph().state(), FilterGraph::State::Running);
    QTRY_VERIFY_WITH_TIMEOUT(win.frames() > 0, 15000);
    win.w->capture().A_StopExecute();
}

} // namespace

class TestSoakFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_unplug;

    void unplug() { QVERIFY(writeAll(m_unplug, "x")); }
    void replug() { QFile::remove(m_unplug); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_unplug = m_tmp.filePath(QStringLiteral("unplugged"));
        // Read by the demo sources as they start streaming.
        qputenv("VIDORRA_DEMO_UNPLUG_FILE", QFile::encodeName(m_unplug));
    }
    void cleanup() { replug(); }

    void cameraGoneMidPreview();
    void cameraGoneMidRecording();
    void cameraGoneBeforeTheRecording();
    void fullFileSystem();
    void readOnlyFolder();
    void settingsWriteKilled();
};

void TestSoakFaults::cameraGoneMidPreview()
{
    Window win;
    win.w->capture().A_PlayExecute();
    QTRY_VERIFY_WITH_TIMEOUT(win.frames() > 0, 15000);
    QSignalSpy errors(&win.graph(), &FilterGraph::errorOccurred);
    unplug();
    waitForRebuild(win, errors);
    // The camera is gone: the list offers none (it follows the devices, at the latest now).
    QTRY_COMPARE_WITH_TIMEOUT(win.set().CB_VideoCapFilters->count(), 0, 5000);
    QVERIFY(win.f.messages.texts.isEmpty());
    // Starting again while it is still gone fails the same quiet way.
    errors.clear();
    win.w->capture().A_PlayExecute();
    waitForRebuild(win, errors);

    replug();
    // An empty list leaves the camera chosen before in place: the next start uses it.
    win.w->capture().A_PlayExecute();
    QVERIFY(win.w->session().MediaActive());
    QVERIFY(!win.session().NeedsReinit());
    QTRY_VERIFY_WITH_TIMEOUT(win.frames() > 0, 15000);
    win.w->capture().A_StopExecute();
    QVERIFY(win.f.messages.texts.isEmpty());
}

// A recording whose camera and microphone fail as it starts gets nothing: no empty file is
// left behind, and the list shows none.
void TestSoakFaults::cameraGoneBeforeTheRecording()
{
    Window win;
    unplug();
    QSignalSpy errors(&win.graph(), &FilterGraph::errorOccurred);
    win.w->capture().A_CaptureExecute();
    const QString file = win.w->capture().CaptureFileName();
    QVERIFY(!file.isEmpty());
    waitForRebuild(win, errors);
    win.w->capture().A_StopExecute();
    QTRY_VERIFY_WITH_TIMEOUT(!win.session().finishing(), 10000);
    // The recording's silent sound track may have reached the file before the camera failed;
    // a file that holds nothing at all is never left.
    if (QFileInfo::exists(file))
        QVERIFY2(avirepair::inspect(file).hasPackets, qPrintable(file));
    else
        QCOMPARE(win.w->library().LbVideoList->count(), 0);
}

void TestSoakFaults::cameraGoneMidRecording()
{
    Window win;
    win.w->capture().A_CaptureExecute();
    QVERIFY(win.graph().recording());
    const QString file = win.w->capture().CaptureFileName();
    QVERIFY(win.runFor(1.5));
    QSignalSpy errors(&win.graph(), &FilterGraph::errorOccurred);
    unplug();
    waitForRebuild(win, errors);
    QVERIFY(win.f.messages.texts.isEmpty());

    // What reached the file before the camera went plays.
    const auto streams = probe(file);
    const StreamInfo* v = find(streams, "video");
    QVERIFY2(v && v->packets > 0, qPrintable(file));
    QVERIFY(lastPacketTime(file, "v:0") > 0);
    qInfo("cut recording: %lld video packets, %.2f s", v->packets, lastPacketTime(file, "v:0"));
    const QByteArray cut = readAll(file);

    replug();
    // The next start stops what was left first, so the recording is not written over.
    win.w->capture().A_PlayExecute();
    QVERIFY(!win.graph().recording());
    win.w->capture().A_StopExecute();
    QCOMPARE(readAll(file), cut);
    verifyPlays(win, file);
    QCOMPARE(readAll(file), cut);
}

void TestSoakFaults::fullFileSystem()
{
    Window win;
    const QString earlierSource = win.record(0.5);
    QVERIFY(!earlierSource.isEmpty());
    const QByteArray earlier = readAll(earlierSource);

    const QString small = m_tmp.filePath(QStringLiteral("small"));
    if (!mountTmpfs(small, "size=" + QByteArray::number(earlier.size() + 600 * 1024)))
        QSKIP("this process may not mount a file system");
    const auto guard = qScopeGuard([small] { unmount(small); });
    const QString earlierPath = small + QStringLiteral("/1.avi");
    QVERIFY(writeAll(earlierPath, earlier));
    win.setRecordingFolder(small);

    // Far too little room to complete a recording: it is refused before anything is written.
    QSignalSpy errors(&win.graph(), &FilterGraph::errorOccurred);
    win.w->capture().A_CaptureExecute();
    QTRY_COMPARE_WITH_TIMEOUT(win.f.messages.texts,
                              QStringList{QStringLiteral("磁盘空间不足，录像未开始。")}, 10000);
    QVERIFY(!win.graph().recording());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(QDir(small).entryList(QDir::Files), QStringList{QStringLiteral("1.avi")});
    QCOMPARE(readAll(earlierPath), earlier);

    // Still at work afterwards: a camera start there, and a recording elsewhere.
    win.w->capture().A_PlayExecute();
    QTRY_VERIFY_WITH_TIMEOUT(win.frames() > 0, 15000);
    win.w->capture().A_StopExecute();
    win.setRecordingFolder(m_tmp.filePath(QStringLiteral("after-full")));
    const QString next = win.record(0.5);
    QVERIFY(!next.isEmpty());
    const QString problem = recordingProblem(next);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(readAll(earlierPath), earlier);
}

void TestSoakFaults::readOnlyFolder()
{
    Window win;
    const QString earlierSource = win.record(0.5);
    QVERIFY(!earlierSource.isEmpty());
    const QByteArray earlier = readAll(earlierSource);

    const QString ro = m_tmp.filePath(QStringLiteral("ro"));
    if (!mountTmpfs(ro, "size=8m"))
        QSKIP("this process may not mount a file system");
    const auto guard = qScopeGuard([ro] { unmount(ro); });
    const QString earlierPath = ro + QStringLiteral("/1.avi");
    QVERIFY(writeAll(earlierPath, earlier));
    QVERIFY(remountReadOnly(ro));
    win.setRecordingFolder(ro);
    QCOMPARE(win.w->library().LbVideoList->count(), 1);

    // The recording is refused before anything starts; the user is told.
    QSignalSpy errors(&win.graph(), &FilterGraph::errorOccurred);
    win.w->capture().A_CaptureExecute();
    QTRY_COMPARE_WITH_TIMEOUT(
        win.f.messages.texts,
        QStringList{QStringLiteral("无法在“%1”中写入文件，录像未开始。").arg(ro)}, 10000);
    QCOMPARE(errors.count(), 0);
    QVERIFY(!win.graph().recording());
    QCOMPARE(QDir(ro).entryList(QDir::Files), QStringList{QStringLiteral("1.avi")});
    QCOMPARE(readAll(earlierPath), earlier);

    // A preview needs no file: it runs with the same folder chosen.
    win.w->capture().A_PlayExecute();
    QTRY_VERIFY_WITH_TIMEOUT(win.frames() > 0, 15000);
    win.w->capture().A_StopExecute();
    win.setRecordingFolder(m_tmp.filePath(QStringLiteral("after-ro")));
    const QString next = win.record(0.5);
    QVERIFY(!next.isEmpty());
    const QString problem = recordingProblem(next);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A writer killed at arbitrary moments leaves either the file as it was or the file of one
// complete write, never a mix or a cut.
void TestSoakFaults::settingsWriteKilled()
{
    const int kills = longRun() ? 100 : 20;
    const QString path = m_tmp.filePath(QStringLiteral("defualt.ini"));
    QRandomGenerator random(20261215);
    for (int round = 0; round < kills; ++round) {
        QFile::remove(path);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--ini-writer"), path});
        child.start();
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 30000);
        QTest::qWait(int(random.bounded(200)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));

        // Every key is there and whole, each from one write, and the keys come from at most
        // two neighbouring generations (the writer rewrites them in turn).
        IniFile ini(path);
        int low = INT_MAX, high = -1;
        for (int key = 0; key < kIniKeys; ++key) {
            const QString v = ini.readString(QStringLiteral("default"),
                                             QStringLiteral("k%1").arg(key), QString());
            const int generation = v.section(QLatin1Char('.'), 0, 0).toInt();
            QVERIFY2(
                v == iniValue(generation, key),
                qPrintable(
                    QStringLiteral("round %1 key %2: %3 bytes").arg(round).arg(key).arg(v.size())));
            low = std::min(low, generation);
            high = std::max(high, generation);
        }
        QVERIFY2(high - low <= 1, qPrintable(QStringLiteral("%1..%2").arg(low).arg(high)));
        QCOMPARE(readAll(path).count("\n"), kIniKeys + 1);
    }
    const QStringList leftovers =
        QDir(m_tmp.path()).entryList({QStringLiteral("defualt.ini*")}, QDir::Files);
    qInfo("%d kills; files left beside the settings: %lld", kills, qlonglong(leftovers.size() - 1));
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--ini-writer") == 0)
        return iniWriterChild(QString::fromLocal8Bit(argv[2]));
    initMediaFramework(&argc, &argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewingApplication app(argc, argv);
    TestSoakFaults tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_soak_faults.moc"
