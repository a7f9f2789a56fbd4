// Many camera starts and stops, and many recordings, through the main window's handlers on
// the demo devices: nothing crashes, every recording is valid, and once warmed up the
// process holds no more memory, descriptors or threads than before.
#include "SoakUtil.h"
#include "tests/TestMain.h"

using namespace soak;

namespace
{

constexpr qint64 kRssToleranceKb = 5 * 1024;
constexpr int kFdTolerance = 2;
constexpr int kThreadTolerance = 3;
constexpr int kWarmUp = 10;

QString figuresText(const ProcFigures& a, const ProcFigures& b)
{
    return QStringLiteral("rss %1 -> %2 kB, fds %3 -> %4, threads %5 -> %6")
        .arg(a.rssKb)
        .arg(b.rssKb)
        .arg(a.fds)
        .arg(b.fds)
        .arg(a.threads)
        .arg(b.threads);
}

void checkNoGrowth(const ProcFigures& before, const ProcFigures& after)
{
    const QString text = figuresText(before, after);
    qInfo("%s", qPrintable(text));
    QVERIFY2(after.rssKb - before.rssKb < kRssToleranceKb, qPrintable(text));
    QVERIFY2(after.fds - before.fds <= kFdTolerance, qPrintable(text));
    QVERIFY2(after.threads - before.threads <= kThreadTolerance, qPrintable(text));
}

} // namespace

class TestSoakCycles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cameraStartStopCycles();
    void recordStopCycles();
};

void TestSoakCycles::cameraStartStopCycles()
{
    const int cycles = longRun() ? 300 : 100;
    Window win;
    ProcFigures before;
    QElapsedTimer clock;
    for (int i = 0; i < kWarmUp + cycles; ++i) {
        if (i == kWarmUp) {
            before = procFigures();
            clock.start();
        }
        win.w->A_PlayExecute();
        QVERIFY2(win.w->MediaActive, qPrintable(QString::number(i)));
        // The counter starts again with each graph; any frame of this one will do.
        QTRY_VERIFY2_WITH_TIMEOUT(win.frames() > 0,
                                  qPrintable(QStringLiteral("no frame in cycle %1").arg(i)), 15000);
        win.w->A_StopExecute();
        QVERIFY(!win.w->MediaActive);
        QVERIFY(!win.graph().active());
        QCOMPARE(win.frames(), 0);
        QVERIFY(!win.set().NeedsReinit);
    }
    qInfo("%d camera cycles in %lld ms", cycles, clock.elapsed());
    checkNoGrowth(before, procFigures());
}

void TestSoakCycles::recordStopCycles()
{
    const int cycles = longRun() ? 100 : 25;
    Window win;
    ProcFigures before;
    QStringList files;
    QElapsedTimer clock;
    for (int i = 0; i < kWarmUp + cycles; ++i) {
        if (i == kWarmUp) {
            before = procFigures();
            clock.start();
        }
        const QString file = win.record(0.4);
        QVERIFY2(!file.isEmpty(), qPrintable(QStringLiteral("recording %1 did not run").arg(i)));
        QVERIFY(!files.contains(file));
        files << file;
        QVERIFY(!win.set().NeedsReinit);
    }
    const ProcFigures after = procFigures();
    qInfo("%d recordings in %lld ms", cycles, clock.elapsed());
    // Checked after the measurement: the probes are child processes of ours.
    for (const QString& file : files) {
        const QString problem = recordingProblem(file);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QCOMPARE(win.w->LbVideoList->count(), files.size());
    checkNoGrowth(before, after);
}

VIDORRA_TEST_MAIN(TestSoakCycles)
#include "tst_soak_cycles.moc"
