// On the desktops users have, what reaches the screen is what the widgets paint (their
// grab()): the picture with its bars and caption, the position readout, and the main window's
// live picture after each of many trips to full screen and back. VIDORRA_TEST_DESKTOP picks
// the desktop (see main()): X11 with a reparenting window manager (openbox) on a 24-bit
// screen, a 16-bit one, a display scaled to 200 % and a server without shared memory, as a
// remote display is; or Wayland (weston), whose screen is read back from the compositor and
// which takes no input from outside. ctest runs the program once per desktop.
#include "core/media/Caption.h"
#include "core/media/Devices.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaInit.h"
#include "core/media/MediaSession.h"
#include "core/media/SampleGrabber.h"
#include "ui/widgets/VideoWindow.h"
#include "tests/support/AppFixture.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SessionInternals.h"
#include "tests/support/XServer.h"
#include "ui/widgets/KeyPreview.h"
#include "ui/widgets/ReadoutLabel.h"
#include "ui/widgets/Skin.h"

#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <cstring>
#include <functional>
#include <vector>

using namespace mediatest;

namespace
{
// The desktop the program runs on.
struct Desktop {
    QString name;
    QString screen;          // Xvfb's -screen argument
    QStringList serverExtra; // more of Xvfb's arguments
    QByteArray scale;        // QT_SCALE_FACTOR, or empty
    int roundTrips;          // full screen and back, in the main window
    bool wayland = false;    // `screen` is then the compositor's screen size
};

const Desktop kDesktops[] = {
    {QStringLiteral("24-bit"), QStringLiteral("1280x1024x24"), {}, {}, 20},
    {QStringLiteral("16-bit"), QStringLiteral("1280x1024x16"), {}, {}, 3},
    // The main window at twice its size needs a screen to match.
    {QStringLiteral("scaled"), QStringLiteral("2560x1600x24"), {}, QByteArrayLiteral("2"), 3},
    {QStringLiteral("no shared memory"),
     QStringLiteral("1280x1024x24"),
     {QStringLiteral("-extension"), QStringLiteral("MIT-SHM")},
     {},
     3},
    // Large enough that the compositor places the main window wholly on it.
    {QStringLiteral("wayland"), QStringLiteral("1600x1200"), {}, {}, 5, true},
};

const Desktop* g_desktop = nullptr;
QString g_display;
bool g_haveServer = false;
bool g_haveManager = false;
WindowManager* g_manager = nullptr;
Weston* g_weston = nullptr;

// What the window of `w` paints the ordinary way where `w` lies, into an image (device
// pixels). The whole window is painted: a child alone would be painted over its own
// background, not over its parent's painting.
QImage painted(QWidget* w)
{
    QWidget* top = w->window();
    const qreal ratio = w->devicePixelRatio();
    const QImage whole = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return w == top ? whole : whole.copy(QRect(w->mapTo(top, QPoint()) * ratio, w->size() * ratio));
}

// Where `window`'s painting lies in `shot`, found by its pixels: a Wayland client is not told
// where the compositor put it. A null point when it is not there whole.
QPoint findWindow(const QImage& shot, const QImage& window)
{
    if (window.width() > shot.width() || window.height() > shot.height() || window.isNull())
        return QPoint(-1, -1);
    const int probeY = window.height() / 2;
    const auto* probe = reinterpret_cast<const QRgb*>(window.constScanLine(probeY));
    const auto matches = [&](int x, int y) {
        for (int row = 0; row < window.height(); ++row) {
            const auto* a = reinterpret_cast<const QRgb*>(shot.constScanLine(y + row)) + x;
            const auto* b = reinterpret_cast<const QRgb*>(window.constScanLine(row));
            if (std::memcmp(a, b, size_t(window.width()) * 4) != 0)
                return false;
        }
        return true;
    };
    for (int y = 0; y + window.height() <= shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y + probeY));
        for (int x = 0; x + window.width() <= shot.width(); ++x)
            if (std::memcmp(line + x, probe, size_t(window.width()) * 4) == 0 && matches(x, y))
                return QPoint(x, y);
    }
    return QPoint(-1, -1);
}

// What the screen shows where `w` lies (device pixels); null when it is not to be found.
QImage onScreen(QWidget* w)
{
    if (g_weston) {
        const QImage shot = g_weston->screenshot().convertToFormat(QImage::Format_RGB32);
        QWidget* top = w->window();
        const QPoint at = findWindow(shot, painted(top));
        if (at.x() < 0)
            return {};
        return shot.copy(QRect(at + w->mapTo(top, QPoint()), w->size()));
    }
    const QPoint at = w->mapToGlobal(QPoint());
    return w->screen()
        ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The first pixel where the screen differs from the painting; empty when none does.
QString difference(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return QStringLiteral("sizes differ: %1x%2 shown, %3x%4 painted")
            .arg(shown.width())
            .arg(shown.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (a[x] != b[x])
                return QStringLiteral("(%1, %2): %3 shown, %4 painted")
                    .arg(x)
                    .arg(y)
                    .arg(a[x], 8, 16)
                    .arg(b[x], 8, 16);
    }
    return QString();
}

// Waits until the screen shows what `w` paints; false (with the reason in `why`) when it
// does not within a generous time.
bool showsWhatItPaints(QWidget* w, QString& why, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QImage shown = onScreen(w);
        why = shown.isNull() ? QStringLiteral("the window's painting is nowhere on the screen")
                             : difference(shown, painted(w));
        if (why.isEmpty())
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}

// Pixels of a readout's painting that are not its background: its text is there to read.
int inkedPixels(const QImage& image, QRgb background)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != background;
    return inked;
}

void holdAfter(MediaSession& session, int frames);

// The demo camera's picture, standing still after `frames` frames.
void runCameraThenHold(MediaSession& session, int frames)
{
    DeviceEnum cameras(DeviceEnum::Category::Video);
    QCOMPARE(cameras.count(), 1);
    session.setVideoDevice(cameras.moniker(0));
    graphOf(session).setVideoCaps(QStringLiteral("video/x-raw,width=320,height=240"));
    QVERIFY(session.startCamera());
    holdAfter(session, frames);
}

// Lets the camera run `frames` more frames, then holds its picture.
void holdAfter(MediaSession& session, int frames)
{
    const quint64 start = session.grabber().frameCount();
    if (graphOf(session).state() != FilterGraph::State::Running)
        graphOf(session).run();
    QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > start + quint64(frames), 20000);
    graphOf(session).pause();
    // A paused camera sends nothing more: the count stands still once the last frame is in.
    quint64 before = 0;
    QTRY_VERIFY_WITH_TIMEOUT(std::exchange(before, session.grabber().frameCount()) ==
                                 session.grabber().frameCount(),
                             10000);
    // The window has the last frame painted once the event loop delivered it.
    QCoreApplication::processEvents();
}

// Real input through the X server (and so through the window manager), as a user gives it.
bool xdotool(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool doubleClick(QWidget* w)
{
    if (g_weston) {
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        return true;
    }
    // xdotool takes device pixels.
    const QPoint at = w->mapToGlobal(w->rect().center()) * w->devicePixelRatio();
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                    QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

// The window manager is ready once it frames a window. A window mapped while it still starts
// can be passed over for good (seen now and then with openbox here), so a probe window is
// shown until one is framed.
bool managerFramesWindows()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QWidget probe;
        probe.setGeometry(0, 0, 50, 50);
        probe.show();
        if (QTest::qWaitForWindowExposed(&probe, 3000) &&
            QTest::qWaitFor([&probe] { return probe.frameGeometry() != probe.geometry(); }, 3000))
            return true;
    }
    return false;
}

// A transport bar with the readout in it, as in the main window.
struct ReadoutBar : skin::Strip {
    ReadoutLabel* label;
    explicit ReadoutBar(const QPoint& at)
        : skin::Strip(skin::Strip::Kind::Bar, nullptr), label(new ReadoutLabel(this))
    {
        setGeometry(at.x(), at.y(), 300, 21);
        label->setFont(skin::heiFont(12));
        label->setGeometry(40, 2, 200, 17);
    }
};

// A panel the picture fills but for a margin, as in the main window, shown on the screen.
struct Panel : QWidget {
    VideoWindow* video;
    explicit Panel(MediaSession& session) : video(new VideoWindow(this))
    {
        setGeometry(30, 30, 500, 420);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(video);
        video->attachGrabber(&session.grabber());
        show();
    }
};
} // namespace

class TestOnScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!g_haveServer)
            QSKIP("no display server here");
        if (g_weston)
            return;
        QVERIFY2(g_haveManager, "openbox does not run (scripts/install-deps.sh installs it)");
        QVERIFY2(g_manager->manager.state() == QProcess::Running,
                 qPrintable(QStringLiteral("openbox ended: ") +
                            QString::fromLocal8Bit(g_manager->manager.readAllStandardOutput())));
    }

    void readoutShowsWhatItPaints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("next");
        QTest::newRow("readout") << QStringLiteral("0:1:42:920") << QStringLiteral("0:1:42:953");
        QTest::newRow("emptied") << QStringLiteral("0:0:0:0") << QString();
        QTest::newRow("text beyond the glyph table")
            << QStringLiteral("0:0:1:0") << QStringLiteral("录像 abc");
    }

    void readoutShowsWhatItPaints()
    {
        QFETCH(QString, text);
        QFETCH(QString, next);
        ReadoutBar bar(QPoint(100, 100));
        ReadoutLabel* label = bar.label;
        label->setText(text);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar, 20000));
        // A label of the window's own, painted with the window, never a window of its own.
        QVERIFY(!label->windowHandle());
        QString why;
        QVERIFY2(showsWhatItPaints(&bar, why), qPrintable(why));
        // Readable: the bar's own colour around the digits (not a black box), and the digits.
        const QImage behind = painted(label);
        const QImage shown = onScreen(label);
        const QRgb background = behind.pixel(behind.width() - 1, behind.height() / 2);
        QVERIFY(background != qRgb(0, 0, 0));
        QCOMPARE(shown.pixel(shown.width() - 1, shown.height() / 2), background);
        QVERIFY2(inkedPixels(shown, background) > 20, "no text to read");
        label->setText(next);
        QVERIFY2(showsWhatItPaints(&bar, why), qPrintable(why));
    }

    void pictureShowsWhatItPaints_data()
    {
        QTest::addColumn<bool>("caption");
        QTest::newRow("picture and bars") << false;
        QTest::newRow("with the caption") << true;
    }

    void pictureShowsWhatItPaints()
    {
        QFETCH(bool, caption);
        useDemoDevices("camera");
        MediaSession session;
        VideoWindow video(nullptr);
        video.setGeometry(60, 40, 400, 400); // a 4:3 picture leaves bars above and below
        video.attachGrabber(&session.grabber());
        if (caption)
            video.setAlphaBitmap(media::captionBitmap(QSize(320, 240),
                                                      QStringLiteral("www.example.com"),
                                                      skin::heiFont(16), Qt::red),
                                 media::kCaptionKey, 0.5);
        video.show();
        QVERIFY(QTest::qWaitForWindowExposed(&video, 20000));
        runCameraThenHold(session, 12);
        // The picture is asked for at the size it is shown, in device pixels.
        QTRY_COMPARE_WITH_TIMEOUT(session.grabber().shownImage().size(),
                                  QSize(400, 300) * video.devicePixelRatio(), 10000);
        QString why;
        QVERIFY2(showsWhatItPaints(&video, why), qPrintable(why));
        const QImage shown = onScreen(&video);
        // Really the camera's picture: not black in the middle, black in the bars.
        QVERIFY(shown.pixel(shown.width() / 2, shown.height() / 2) != qRgb(0, 0, 0));
        QCOMPARE(shown.pixel(shown.width() / 2, 4), qRgb(0, 0, 0));
        session.stop();
    }

    // Frames keep coming while the picture changes its window, its size and its caption: each
    // change shows on the screen with the frames that follow it.
    void framesFollowThePicture()
    {
        useDemoDevices("camera");
        MediaSession session;
        Panel home(session);
        VideoWindow* video = home.video;
        QVERIFY(QTest::qWaitForWindowExposed(&home, 20000));
        runCameraThenHold(session, 6);
        QString why;
        QVERIFY2(showsWhatItPaints(video, why), qPrintable(why));
        const QImage caption = media::captionBitmap(
            QSize(320, 240), QStringLiteral("www.example.com"), skin::heiFont(16), Qt::red);

        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"full screen", [&] { video->setFullScreen(true); }},
            {"caption", [&] { video->setAlphaBitmap(caption, media::kCaptionKey, 0.5); }},
            {"back", [&] { video->setFullScreen(false); }},
            {"narrower", [&] { home.resize(300, 420); }},
            {"no caption", [&] { video->clearAlphaBitmap(); }},
        };
        for (const auto& [what, step] : steps) {
            graphOf(session).run();
            step();
            if (video->isWindow())
                QVERIFY(QTest::qWaitForWindowExposed(video, 20000));
            holdAfter(session, 10);
            QVERIFY2(showsWhatItPaints(video, why),
                     qPrintable(QString::fromUtf8(what) + ": " + why));
        }
        session.stop();
    }

    // The main window as a user drives it: the camera's picture, double-clicked to full
    // screen and back with Esc, through the window manager, many times. Every time the live
    // picture and the readout are back in their place, and no window is left behind.
    void mainWindowFullScreenAndBack()
    {
        useDemoDevices("camera,microphone");
        AppFixture f;
        TfrmVideoForm& w = f.create();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 20000));
        VideoWindow* video = w.playback().VideoWindow1;
        QLabel* readout = w.capture().lblStatus;
        QWidget* home = video->parentWidget();
        MediaSession& session = w.session();
        w.capture().btnPlay->click();
        holdAfter(session, 6);
        QString why;
        QVERIFY2(showsWhatItPaints(video, why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(!readout->text().isEmpty(), 10000);
        QVERIFY2(showsWhatItPaints(readout, why), qPrintable(why));
        const QRect place = video->geometry();

        const QRect screen = video->screen()->geometry();
        for (int round = 1; round <= g_desktop->roundTrips; ++round) {
            const QString trip = QStringLiteral("round %1: ").arg(round);
            graphOf(session).run();
            QVERIFY(doubleClick(video));
            QTRY_VERIFY2_WITH_TIMEOUT(video->isWindow() && video->windowHandle() &&
                                          video->windowHandle()->isExposed(),
                                      qPrintable(trip + "not full screen"), 10000);
            // The manager gives the picture the whole screen.
            QTRY_COMPARE_WITH_TIMEOUT(video->geometry(), screen, 10000);
            holdAfter(session, 3);
            QVERIFY2(showsWhatItPaints(video, why), qPrintable(trip + "full screen: " + why));

            graphOf(session).run();
            if (g_weston) {
                QTest::keyClick(video, Qt::Key_Escape);
            } else {
                // Esc goes to the full-screen window, which the manager gave the focus.
                QTRY_VERIFY_WITH_TIMEOUT(video->windowHandle()->isActive(), 10000);
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            }
            QTRY_VERIFY2_WITH_TIMEOUT(!video->isWindow() && video->parentWidget() == home,
                                      qPrintable(trip + "not back"), 10000);
            // Painted with the main window again: no window of its own, in its old place.
            QVERIFY2(!video->windowHandle(), qPrintable(trip + "a window of its own"));
            QCOMPARE(video->geometry(), place);
            holdAfter(session, 3);
            QVERIFY2(showsWhatItPaints(video, why), qPrintable(trip + "back: " + why));
            QVERIFY2(showsWhatItPaints(readout, why), qPrintable(trip + "readout: " + why));
            int shownWindows = 0;
            for (QWindow* window : QGuiApplication::topLevelWindows())
                shownWindows += window->isVisible();
            QCOMPARE(shownWindows, 1);
        }
        session.stop();
        f.destroy();
    }
};

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    const QString chosen = qEnvironmentVariable("VIDORRA_TEST_DESKTOP", QStringLiteral("24-bit"));
    for (const Desktop& d : kDesktops)
        if (d.name == chosen)
            g_desktop = &d;
    if (!g_desktop) {
        qCritical("unknown VIDORRA_TEST_DESKTOP %s", qPrintable(chosen));
        return 2;
    }
    XServer x;
    WindowManager manager;
    Weston weston;
    if (g_desktop->wayland) {
        const QStringList size = g_desktop->screen.split(QLatin1Char('x'));
        g_haveServer = weston.start(QSize(size[0].toInt(), size[1].toInt()));
        if (g_haveServer) {
            g_weston = &weston;
            g_display = weston.socket;
            qputenv("XDG_RUNTIME_DIR", weston.runtime.path().toLocal8Bit());
            qputenv("WAYLAND_DISPLAY", weston.socket.toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "wayland");
        }
    } else {
        g_haveServer = x.start(g_desktop->screen, g_desktop->serverExtra);
        if (g_haveServer) {
            g_display = x.display;
            qputenv("DISPLAY", x.display.toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
            qunsetenv("WAYLAND_DISPLAY");
            if (!g_desktop->scale.isEmpty())
                qputenv("QT_SCALE_FACTOR", g_desktop->scale);
            g_haveManager = manager.start(x.display);
            g_manager = &manager;
            if (!g_haveManager)
                qWarning("openbox: %s", qPrintable(manager.failure));
        }
    }
    PreviewingApplication app(argc, argv);
    qInfo("desktop: %s on %s", qPrintable(g_desktop->name), qPrintable(g_display));
    if (g_haveManager && !g_weston)
        g_haveManager = managerFramesWindows();
    TestOnScreen tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_on_screen.moc"
