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

bool withinTolerance(const ProcFigures& before, const ProcFigures& after)
{
    return after.rssKb - before.rssKb < kRssToleranceKb && after.fds - before.fds <= kFdTolerance &&
           after.threads - before.threads <= kThreadTolerance;
}

// A leak grows with every batch of cycles. On a loaded machine the first batch after the
// warm-up may still see a one-off step (a thread pool or a cache growing once under load):
// when it does, a second batch of the same size decides, and it must grow no further.
void checkNoGrowth(const ProcFigures& before, const std::function<ProcFigures()>& runBatch)
{
    const ProcFigures after = runBatch();
    QVERIFY2(after.rssKb > 0, "a cycle failed");
    QString text = figuresText(before, after);
    qInfo("%s", qPrintable(text));
    if (withinTolerance(before, after))
        return;
    const ProcFigures again = runBatch();
    QVERIFY2(again.rssKb > 0, "a cycle failed");
    text += QStringLiteral("; a second batch: ") + figuresText(after, again);
    qInfo("%s", qPrintable(text));
    QVERIFY2(again.rssKb - after.rssKb < kRssToleranceKb, qPrintable(text));
    QVERIFY2(again.fds - after.fds <= kFdTolerance, qPrintable(text));
    QVERIFY2(again.threads - after.threads <= kThreadTolerance, qPrintable(text));
}

bool steady(const ProcFigures& a, const ProcFigures& b)
{
    return std::abs(a.rssKb - b.rssKb) < 512 && a.fds == b.fds && a.threads == b.threads;
}

// Runs `cycle` through the warm-up and gives the figures from its end. The web view starts
// its threads and caches on its own time, later on a loaded machine: the warm-up lasts until
// ten cycles in a row leave the figures alone, and a few seconds of wall time at least, so
// that quick cycles do not end it before anything slow had a chance to show.
ProcFigures warmUp(int maxWarmUp, int& i, const std::function<bool(int)>& cycle)
{
    ProcFigures last = procFigures();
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
    return last;
}

// `cycles` more cycles; the figures after them, or none when a cycle failed.
ProcFigures batch(int cycles, int& i, const std::function<bool(int)>& cycle)
{
    for (int k = 0; k < cycles; ++k)
        if (!cycle(i++))
            return {};
    return procFigures();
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
    QTRY_VERIFY_WITH_TIMEOUT(w.webPanel().WebBrowser1, 60000);
    auto* view = qobject_cast<QWebEngineView*>(w.webPanel().WebBrowser1);
    QVERIFY(view);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QStringLiteral("<html><body></body></html>"));
    QVERIFY(loaded.wait(60000));
}

void TestSoakCycles::cameraStartStopCycles()
{
    const int cycles = longRun() ? 300 : 100;
    Window win;
    settleWebView(*win.w);
    QElapsedTimer clock;
    clock.start();
    const auto cycle = [&](int i) {
        win.w->capture().A_PlayExecute();
        // The counter starts again with each graph: any frame is one of this graph.
        if (!win.w->session().MediaActive() ||
            !QTest::qWaitFor([&] { return win.frames() > 0; }, 15000)) {
            qWarning("no picture in cycle %d", i);
            return false;
        }
        win.w->capture().A_StopExecute();
        return !win.w->session().MediaActive() && !win.graph().active() && win.frames() == 0 &&
               !win.session().NeedsReinit();
    };
    int i = 0;
    const ProcFigures before = warmUp(200, i, cycle);
    QVERIFY2(before.rssKb > 0, "a cycle failed");
    checkNoGrowth(before, [&] { return batch(cycles, i, cycle); });
    qInfo("%d camera cycles in all; %lld ms", i, clock.elapsed());
}

void TestSoakCycles::recordStopCycles()
{
    const int cycles = longRun() ? 100 : 25;
    Window win;
    settleWebView(*win.w);
    QStringList files;
    QElapsedTimer clock;
    clock.start();
    const auto cycle = [&](int i) {
        const QString file = win.record(0.4);
        if (file.isEmpty() || files.contains(file) || win.session().NeedsReinit()) {
            qWarning("recording %d did not run", i);
            return false;
        }
        files << file;
        return true;
    };
    int i = 0;
    const ProcFigures before = warmUp(40, i, cycle);
    QVERIFY2(before.rssKb > 0, "a recording failed");
    checkNoGrowth(before, [&] { return batch(cycles, i, cycle); });
    qInfo("%d recordings in all; %lld ms", i, clock.elapsed());
    // Checked after the measurement: the probes are child processes of ours.
    for (const QString& file : files) {
        const QString problem = recordingProblem(file);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QCOMPARE(win.w->library().LbVideoList->count(), files.size());
}

VIDORRA_TEST_MAIN(TestSoakCycles)
#include "tst_soak_cycles.moc"
