// Many camera starts and stops, and many recordings, through the main window's handlers on
// the demo devices: nothing crashes, every recording is valid, and once warmed up the
// process holds no more memory, descriptors or threads than before.
#include "SoakUtil.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEngineView>

#include <functional>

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

bool steady(const ProcFigures& a, const ProcFigures& b)
{
    return std::abs(a.rssKb - b.rssKb) < 512 && a.fds == b.fds && a.threads == b.threads;
}

// Runs `cycle` through the warm-up and then `cycles` times, and gives the figures from the
// end of the warm-up. The web view starts its threads and caches on its own time, later on
// a loaded machine: the warm-up lasts until ten cycles in a row leave the figures alone.
ProcFigures warmUpThenRun(int cycles, int maxWarmUp, const std::function<bool(int)>& cycle)
{
    ProcFigures last = procFigures();
    int i = 0;
    // Quick cycles would end the warm-up before anything slow had a chance to show: it lasts
    // a few seconds of wall time as well.
    QElapsedTimer warm;
    warm.start();
    for (int round = 0; round * kWarmUp < maxWarmUp || warm.elapsed() < 3000; ++round) {
        for (int k = 0; k < kWarmUp; ++k)
            if (!cycle(i++))
                return {};
        const ProcFigures now = procFigures();
        const bool settled = round > 0 && steady(last, now) && warm.elapsed() >= 3000;
        last = now;
        if (settled)
            break;
    }
    qInfo("warm-up: %d cycles", i);
    for (int k = 0; k < cycles; ++k)
        if (!cycle(i++))
            return {};
    return last;
}

} // namespace

class TestSoakCycles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cameraStartStopCycles();
    void recordStopCycles();
};

// The web view brings up its browser machinery (threads, caches, the render process) on its
// own time; a first page makes it finish before the figures are taken.
void settleWebView(TfrmVideoForm& w)
{
    QSignalSpy loaded(w.webPanel().WebBrowser1, &QWebEngineView::loadFinished);
    w.webPanel().WebBrowser1->setHtml(QStringLiteral("<html><body></body></html>"));
    QVERIFY(loaded.wait(60000));
}

void TestSoakCycles::cameraStartStopCycles()
{
    const int cycles = longRun() ? 300 : 100;
    Window win;
    settleWebView(*win.w);
    QElapsedTimer clock;
    clock.start();
    const ProcFigures before = warmUpThenRun(cycles, 200, [&](int i) {
        win.w->capture().A_PlayExecute();
        // The counter starts again with each graph: any frame is one of this graph.
        if (!win.w->session().MediaActive ||
            !QTest::qWaitFor([&] { return win.frames() > 0; }, 15000)) {
            qWarning("no picture in cycle %d", i);
            return false;
        }
        win.w->capture().A_StopExecute();
        return !win.w->session().MediaActive && !win.graph().active() && win.frames() == 0 &&
               !win.session().NeedsReinit;
    });
    QVERIFY2(before.rssKb > 0, "a cycle failed");
    qInfo("%d camera cycles after the warm-up; %lld ms in all", cycles, clock.elapsed());
    checkNoGrowth(before, procFigures());
}

void TestSoakCycles::recordStopCycles()
{
    const int cycles = longRun() ? 100 : 25;
    Window win;
    settleWebView(*win.w);
    QStringList files;
    QElapsedTimer clock;
    clock.start();
    const ProcFigures before = warmUpThenRun(cycles, 40, [&](int i) {
        const QString file = win.record(0.4);
        if (file.isEmpty() || files.contains(file) || win.session().NeedsReinit) {
            qWarning("recording %d did not run", i);
            return false;
        }
        files << file;
        return true;
    });
    QVERIFY2(before.rssKb > 0, "a recording failed");
    const ProcFigures after = procFigures();
    qInfo("%d recordings after the warm-up; %lld ms in all", cycles, clock.elapsed());
    // Checked after the measurement: the probes are child processes of ours.
    for (const QString& file : files) {
        const QString problem = recordingProblem(file);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QCOMPARE(win.w->library().LbVideoList->count(), files.size());
    checkNoGrowth(before, after);
}

VIDORRA_TEST_MAIN(TestSoakCycles)
#include "tst_soak_cycles.moc"
