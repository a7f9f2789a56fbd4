// Figures of the main window at work, printed as plain lines (bench/soak_bench.sh runs it):
//   soak_bench cpu SECONDS          preview CPU time against a bare gst-launch preview
//   soak_bench firstframe T0_NS     from process start (T0, CLOCK_REALTIME ns) to a frame
//   soak_bench list COUNT           list refresh against a plain listing + numeric sort
//   soak_bench ticks                cost of one readout tick and one rewind tick
#include "app/TfrmVideoForm.h"
#include "ui/library/LibraryController.h"
#include "ui/capture/CaptureController.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaInit.h"
#include "core/media/MediaSession.h"
#include "ui/capture/PlaybackController.h"
#include "core/media/SampleGrabber.h"
#include "ui/capture/TfrmVideoSet.h"
#include "ui/widgets/VideoWindow.h"
#include "ui/panels/WebInfoPanel.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/KeyPreview.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Set by main to a temporary folder that lives as long as main runs; every window and every bench
// puts its files under it, and it is null before then.
QTemporaryDir* g_dir = nullptr;
// Handed by address to each window through AppDeps, so messages and shell calls are recorded
// rather than shown or run.
RecordedMessages g_messages;
RecordedShell g_shell;

// Points the window at the temporary folder and a local address on port 9, and fixes random100 at
// 0 so every run takes the same branch. The first-run timer is stopped both before and after
// FormCreate, so it is not running when the window is returned.
std::unique_ptr<TfrmVideoForm> makeWindow()
{
    AppDeps deps;
    deps.exeFolder = g_dir->path();
    deps.exeBaseName = QStringLiteral("vidorra");
    deps.siteAddress = QStringLiteral("http://127.0.0.1:9");
    deps.siteHost = QStringLiteral("127.0.0.1");
    deps.messages = &g_messages;
    deps.shell = &g_shell;
    deps.random100 = [] { return 0; };
    auto w = std::make_unique<TfrmVideoForm>(deps);
    w->timerFirstRun()->stop();
    w->webPanel().TimerRunAVERT->stop();
    w->FormCreate();
    w->timerFirstRun()->stop();
    return w;
}

// Waits in the event loop, asleep between checks, so that the waiting itself costs no CPU
// time that the figures would count.
bool waitFor(const std::function<bool()>& done, int ms)
{
    // Checks every 10 ms and quits once done() holds or ms has passed. If done() already holds, no
    // loop runs at all. It returns done() as it stands at the end, so a timeout gives false.
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > ms)
            loop.quit();
    });
    check.start(10);
    if (!done())
        loop.exec();
    return done();
}

// User plus system CPU time of this process; the two microsecond parts are summed before dividing,
// which still gives the right total when the sum passes 1e6.
double cpuSecondsSelf()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double cpuSecondsOf(qint64 pid)
{
    // Returns -1 when the stat file cannot be opened, e.g. after the process has exited.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After ')' and the blank that follows it, index 0 is the state field, so indexes 11 and 12
    // are utime and stime in clock ticks. For example, 250 + 50 ticks at 100 ticks a second gives
    // 3.0 s.
    return (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Wall-clock time in ns, the same clock as the T0 stamp given on the command line, so the two can
// be subtracted.
qint64 realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Measures only once more than 30 frames have arrived, so start-up is left out. Returns 1 if that
// takes over 20 s. Each side's share of one core is its CPU time over its wall time. For example,
// 2.0 s over 10 s is 20 % and 1.0 s over 10 s is 10 %, which gives a ratio of 2.00.
int benchCpu(double seconds)
{
    auto w = makeWindow();
    w->capture().A_PlayExecute();
    if (!waitFor([&] { return w->session().grabber().frameCount() > 30; }, 20000))
        return 1;
    const double cpu0 = cpuSecondsSelf();
    const quint64 frames0 = w->session().grabber().frameCount();
    QElapsedTimer wall;
    wall.start();
    // A condition that never holds makes this a sleep of the given length, during which the event
    // loop keeps the preview running.
    waitFor([] { return false; }, int(seconds * 1000));
    const double ours = cpuSecondsSelf() - cpu0;
    const double oursWall = wall.elapsed() / 1000.0;
    const quint64 frames = w->session().grabber().frameCount() - frames0;
    w->capture().A_StopExecute();

    QProcess bare;
    // The baseline pipeline uses the same demo source and BGR conversion, with a synced fakesink
    // in place of the window.
    bare.start(QStringLiteral("gst-launch-1.0"),
               {QStringLiteral("-q"), QStringLiteral("vidorrademocamsrc"), QStringLiteral("!"),
                QStringLiteral("videoconvert"), QStringLiteral("!"),
                QStringLiteral("video/x-raw,format=BGR"), QStringLiteral("!"),
                QStringLiteral("fakesink"), QStringLiteral("sync=true")});
    if (!bare.waitForStarted())
        return 1;
    QTest::qWait(2000); // its start-up is not part of the steady preview
    const double bare0 = cpuSecondsOf(bare.processId());
    wall.restart();
    QTest::qWait(int(seconds * 1000));
    const double bareCpu = cpuSecondsOf(bare.processId()) - bare0;
    const double bareWall = wall.elapsed() / 1000.0;
    bare.kill();
    bare.waitForFinished();
    std::printf("preview cpu: vidorra %.1f %% of one core (%.1f frames/s), bare gst-launch "
                "%.1f %%, ratio %.2f\n",
                100 * ours / oursWall, frames / oursWall, 100 * bareCpu / bareWall,
                (ours / oursWall) / (bareCpu / bareWall));
    return 0;
}

int benchFirstFrame(qint64 t0)
{
    auto w = makeWindow();
    w->capture().A_PlayExecute();
    // Any first frame ends the wait; the printed time therefore spans process start, window
    // creation and camera start.
    if (!waitFor([&] { return w->session().grabber().frameCount() > 0; }, 20000))
        return 1;
    std::printf("first frame: %.0f ms after process start\n", (realtimeNs() - t0) / 1e6);
    w->capture().A_StopExecute();
    return 0;
}

int benchList(int count)
{
    const QString folder = g_dir->filePath(QStringLiteral("REC"));
    QDir().mkpath(folder);
    // A fixed seed gives the same names on every run.
    QRandomGenerator random(20261215);
    for (int i = 0; i < count; ++i) {
        // Names are drawn below 1000000 and may repeat, so fewer than count files can result; that
        // is why the real count is taken afterwards.
        QFile f(folder + QStringLiteral("/%1.avi").arg(random.bounded(1000000)));
        f.open(QIODevice::WriteOnly);
    }
    const int files = int(QDir(folder).entryList(QDir::Files).size());
    auto w = makeWindow();
    w->library().EdtRECPath->setText(folder);
    w->library().RecPath = folder;
    // Takes its own copy to sort; with 7 runs it returns the element at index 3.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ours, plain;
    // The two timings alternate within each run, so both see the same cache state from one run to
    // the next.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        w->library().RefreshRecordingList();
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        QStringList names = QDir(folder).entryList({QStringLiteral("*.avi")}, QDir::Files);
        // Orders by the number before the first dot, so "9.avi" comes before "10.avi". A name
        // without a number gives 0.
        std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.section(QLatin1Char('.'), 0, 0).toInt() <
                   b.section(QLatin1Char('.'), 0, 0).toInt();
        });
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("list refresh of %d files: vidorra %.1f ms, plain listing + sort %.1f ms, "
                "ratio %.2f (%d rows)\n",
                files, median(ours), median(plain), median(ours) / median(plain),
                w->library().LbVideoList->count());
    return 0;
}

// Records a film of at least 4 s, since positions run at 1e7 a second. It then plays the film,
// stops its play timer so that only the calls below drive it, and waits until 3 s in. Returns 1 if
// either wait passes 30 s.
int benchTicks()
{
    auto w = makeWindow();
    const QString rec = g_dir->filePath(QStringLiteral("REC"));
    QDir().mkpath(rec);
    w->library().EdtRECPath->setText(rec);
    w->library().RecPath = rec;
    w->library().setAutoSaveTag(1);
    // A film of our own to rewind in.
    w->capture().A_CaptureExecute();
    FilterGraph& graph = graphOf(w->session());
    if (!waitFor([&] { return graph.currentPosition() >= 40000000; }, 30000))
        return 1;
    w->capture().A_StopExecute();
    const QString film = w->capture().CaptureFileName();

    w->playback().PlayRecording(film);
    w->playback().TimerPlay->stop();
    if (!waitFor([&] { return graph.currentPosition() >= 30000000; }, 30000))
        return 1;
    const int readouts = 20000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < readouts; ++i)
        w->playback().TimerPlayTimer();
    // The mean over 20000 calls, in microseconds.
    const double readoutUs = t.nsecsElapsed() / 1e3 / readouts;

    // Rewind ticks from the late position down to the start, each followed by the events
    // its seek raises, as the 20 ms timer would see them.
    std::vector<double> rewind;
    for (int i = 0; i < 40; ++i) {
        t.restart();
        w->playback().Timer2Timer();
        rewind.push_back(t.nsecsElapsed() / 1e3);
        // Runs outside the timed span, so the handling of those events is not counted in the tick.
        QCoreApplication::processEvents();
    }
    // After sorting, the middle element is the median and the last is the maximum.
    std::sort(rewind.begin(), rewind.end());
    std::printf("readout tick: %.1f us; rewind tick: median %.0f us, max %.0f us "
                "(timer period 20000 us)\n",
                readoutUs, rewind[rewind.size() / 2], rewind.back());
    w->capture().A_StopExecute();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    // Qt needs this attribute set before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewingApplication app(argc, argv);
    // The web panel's browser library is the one built beside the program.
    WebInfoPanel::setBrowserFolder(QStringLiteral(VIDORRA_BINARY_DIR "/bin"));
    // Lives until main returns, and the files under it are removed along with it; g_dir is valid
    // only until then.
    QTemporaryDir dir;
    g_dir = &dir;
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const QByteArray arg = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    // Stays 2 for an unknown mode. Without an argument, cpu runs 10 s and list makes 10000 files;
    // firstframe gets 0 when T0 is missing.
    int rc = 2;
    if (mode == "cpu")
        rc = benchCpu(arg.isEmpty() ? 10.0 : arg.toDouble());
    else if (mode == "firstframe")
        rc = benchFirstFrame(arg.toLongLong());
    else if (mode == "list")
        rc = benchList(arg.isEmpty() ? 10000 : arg.toInt());
    else if (mode == "ticks")
        rc = benchTicks();
    else
        std::fprintf(stderr, "usage: %s cpu [SECONDS] | firstframe T0_NS | list [COUNT] | ticks\n",
                     argv[0]);
    return rc;
}
