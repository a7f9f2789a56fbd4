// On a real X server the picture and the position readout are put on the screen straight from
// their widgets. What reaches the screen must be what the same widgets paint the ordinary way
// (their grab()), with the caption, the bars, a changing text, many frames in a row (the
// buffers taking turns), the full screen and back, and with the direct way turned off.
#include "media/Caption.h"
#include "media/Devices.h"
#include "media/FilterGraph.h"
#include "media/MediaInit.h"
#include "media/MediaSession.h"
#include "media/SampleGrabber.h"
#include "media/VideoWindow.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/XServer.h"
#include "widgets/ReadoutLabel.h"
#include "widgets/Skin.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace mediatest;

namespace
{
bool g_haveServer = false;

// What the screen shows where `w` lies.
QImage onScreen(QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint());
    return w->screen()
        ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What `w` paints the ordinary way, into an image.
QImage painted(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where `shown` and `expected` differ beyond the antialiasing of text (empty when they do
// not): glyphs drawn straight into an image are blended a little lighter at their edges than
// the window's painting blends them. Everything else, the background above all, is exact.
QString inkDifference(const QImage& shown, const QImage& expected, const QColor& background)
{
    if (shown.size() != expected.size())
        return QStringLiteral("sizes differ");
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
            const bool bare = expected.pixelColor(x, y) == background;
            inked += bare ? 0 : 1;
            if ((bare && a != b) || most > 80)
                return QStringLiteral("(%1, %2): %3 shown, %4 expected")
                    .arg(x)
                    .arg(y)
                    .arg(a, 8, 16)
                    .arg(b, 8, 16);
        }
    }
    return QString();
}

// Sets or clears the switch that keeps widgets off the direct way, for one scope.
struct DirectWay {
    explicit DirectWay(bool on)
    {
        if (on)
            qunsetenv("VIDORRA_ONSCREEN");
        else
            qputenv("VIDORRA_ONSCREEN", "0");
    }
    ~DirectWay() { qunsetenv("VIDORRA_ONSCREEN"); }
};

void holdAfter(MediaSession& session, int frames);

// The demo camera's picture, standing still after `frames` frames.
void runCameraThenHold(MediaSession& session, int frames)
{
    DeviceEnum cameras(DeviceEnum::Category::Video);
    QCOMPARE(cameras.count(), 1);
    session.setVideoDevice(cameras.moniker(0));
    session.graph().setVideoCaps(QStringLiteral("video/x-raw,width=320,height=240"));
    QVERIFY(session.startCamera());
    holdAfter(session, frames);
}

// Lets the camera run `frames` more frames, then holds its picture.
void holdAfter(MediaSession& session, int frames)
{
    const quint64 start = session.grabber().frameCount();
    if (session.graph().state() != FilterGraph::State::Running)
        session.graph().run();
    QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > start + quint64(frames), 20000);
    session.graph().pause();
    // A paused camera sends nothing more: the count stands still once the last frame is in.
    quint64 before = 0;
    QTRY_VERIFY_WITH_TIMEOUT(std::exchange(before, session.grabber().frameCount()) ==
                                 session.grabber().frameCount(),
                             10000);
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

    // The panel on the screen with the camera's picture held in it, shown as painted.
    void holdFirstPicture(Panel& home, MediaSession& session)
    {
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        runCameraThenHold(session, 6);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(home.video), painted(home.video), 10000);
    }

private Q_SLOTS:
    void init()
    {
        if (!g_haveServer)
            QSKIP("no Xvfb here");
    }

    void readoutShowsWhatItPaints_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("next");
        QTest::newRow("readout") << true << QStringLiteral("0:1:42:920")
                                 << QStringLiteral("0:1:42:953");
        QTest::newRow("emptied") << true << QStringLiteral("0:0:0:0") << QString();
        QTest::newRow("text beyond the glyph table")
            << true << QStringLiteral("0:0:1:0") << QStringLiteral("录像 abc");
        QTest::newRow("direct way off")
            << false << QStringLiteral("0:1:42:920") << QStringLiteral("0:1:43:0");
    }

    void readoutShowsWhatItPaints()
    {
        QFETCH(bool, direct);
        QFETCH(QString, text);
        QFETCH(QString, next);
        DirectWay way(direct);
        ReadoutBar bar(QPoint(100, 100));
        ReadoutLabel* label = bar.label;
        label->setText(text);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(label->testAttribute(Qt::WA_PaintOnScreen), direct);
        // The bar's own colour where the readout has no ink, in the label's last column.
        const QColor background = painted(&bar).pixelColor(label->geometry().right(), 10);
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (why = inkDifference(onScreen(&bar), painted(&bar), background)).isEmpty(),
            qPrintable(why), 10000);
        label->setText(next);
        QTRY_VERIFY2_WITH_TIMEOUT(
            (why = inkDifference(onScreen(&bar), painted(&bar), background)).isEmpty(),
            qPrintable(why), 10000);
    }

    void pictureShowsWhatItPaints_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("caption");
        QTest::newRow("picture and bars") << true << false;
        QTest::newRow("with the caption") << true << true;
        QTest::newRow("direct way off") << false << true;
    }

    void pictureShowsWhatItPaints()
    {
        QFETCH(bool, direct);
        QFETCH(bool, caption);
        DirectWay way(direct);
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
        QVERIFY(QTest::qWaitForWindowExposed(&video));
        QCOMPARE(video.testAttribute(Qt::WA_PaintOnScreen), direct);
        // More frames than the buffers that take turns, so each is written again.
        runCameraThenHold(session, 12);
        QTRY_COMPARE_WITH_TIMEOUT(video.grab().size(), QSize(400, 400), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(&video), painted(&video), 10000);
        const QImage shown = onScreen(&video);
        // Really the camera's picture: not black in the middle, black in the bars.
        QVERIFY(shown.pixelColor(200, 200) != QColor(Qt::black));
        QCOMPARE(shown.pixelColor(200, 10), QColor(Qt::black));
        // On the direct way the frames went to the screen from the streaming thread.
        QCOMPARE(session.grabber().newestPresented(), direct);
        session.stop();
    }

    void fullScreenAndBack()
    {
        useDemoDevices("camera");
        MediaSession session;
        Panel home(session);
        VideoWindow* video = home.video;
        holdFirstPicture(home, session);
        if (QTest::currentTestFailed())
            return;

        video->setFullScreen(true);
        QTRY_COMPARE_WITH_TIMEOUT(video->geometry(), home.screen()->geometry(), 10000);
        QVERIFY(video->testAttribute(Qt::WA_PaintOnScreen));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(video), painted(video), 10000);

        video->setFullScreen(false);
        QTRY_COMPARE_WITH_TIMEOUT(video->parentWidget(), static_cast<QWidget*>(&home), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(video->mapTo(&home, QPoint()), QPoint(10, 10), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(video), painted(video), 10000);
        session.stop();
    }

    // While frames come the readout goes out with the next frame; once they stop, on its own.
    void readoutBesideThePicture()
    {
        useDemoDevices("camera");
        MediaSession session;
        Panel home(session);
        ReadoutBar bar(QPoint(30, 500));
        ReadoutLabel* label = bar.label;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        holdFirstPicture(home, session);
        if (QTest::currentTestFailed())
            return;
        const QColor background = painted(&bar).pixelColor(label->geometry().right(), 10);
        session.graph().run();
        QTRY_VERIFY_WITH_TIMEOUT(session.grabber().newestPresented(), 10000);
        QString why;
        for (const QString& text : {QStringLiteral("0:0:1:0"), QStringLiteral("0:0:2:33")}) {
            label->setText(text);
            QTRY_VERIFY2_WITH_TIMEOUT(
                (why = inkDifference(onScreen(&bar), painted(&bar), background)).isEmpty(),
                qPrintable(text + ": " + why), 10000);
            // The second text comes right after the last frame.
            holdAfter(session, 3);
        }
        session.stop();
    }

    // Frames keep coming while the picture changes its window, its size and its caption: none
    // may land where the picture was, or show what it was.
    void framesFollowThePicture()
    {
        useDemoDevices("camera");
        MediaSession session;
        Panel home(session);
        VideoWindow* video = home.video;
        holdFirstPicture(home, session);
        if (QTest::currentTestFailed())
            return;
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
            session.graph().run();
            QTRY_VERIFY_WITH_TIMEOUT(session.grabber().newestPresented(), 10000);
            step();
            holdAfter(session, 10);
            QTRY_VERIFY2_WITH_TIMEOUT(onScreen(video) == painted(video), what, 10000);
            QVERIFY2(session.grabber().newestPresented(), what);
        }
        session.stop();
    }
};

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    XServer x;
    g_haveServer = x.start(QStringLiteral("1024x768x24"));
    if (g_haveServer) {
        qputenv("DISPLAY", x.display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }
    QApplication app(argc, argv);
    TestOnScreen tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_on_screen.moc"
