// The picture's way to the screen: the pipeline hands the window frames already at the size
// it shows them, a snapshot keeps the frame's own size, and a new frame repaints the picture
// only, for the camera's sizes and for a file. A stopped graph shows black, whatever it still
// delivers.
#include "core/media/Devices.h"
#include "core/media/gst/EncoderThreads.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/gst/GstHandle.h"
#include "core/media/MediaSession.h"
#include "core/media/SampleGrabber.h"
#include "ui/widgets/VideoWindow.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SessionInternals.h"
#include "tests/support/TestMain.h"

#include <QPaintEvent>
#include <QTemporaryDir>

using namespace mediatest;

namespace
{
// Remembers the rectangles the window was asked to repaint.
class PaintLog : public QObject
{
public:
    QList<QRect> rects;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};
} // namespace

class TestVideoPath : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        useDemoDevices("camera");
        m_file = m_dir.filePath(QStringLiteral("clip.avi"));
        QProcess p;
        p.start(QStringLiteral("gst-launch-1.0"),
                QStringLiteral("-q videotestsrc num-buffers=150 ! video/x-raw,width=320,height=240,"
                               "framerate=30/1 ! avenc_mpeg4 ! avimux ! filesink location=%1")
                    .arg(m_file)
                    .split(QLatin1Char(' ')));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

    void shownAtWindowSize_data()
    {
        QTest::addColumn<QString>("cameraCaps"); // empty: the file is played
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("camera 640x480") << QStringLiteral("video/x-raw,width=640,height=480")
                                        << QSize(520, 400) << QSize(640, 480) << QSize(520, 390);
        QTest::newRow("camera 1280x720") << QStringLiteral("video/x-raw,width=1280,height=720")
                                         << QSize(520, 400) << QSize(1280, 720) << QSize(520, 292);
        QTest::newRow("file 320x240")
            << QString() << QSize(600, 300) << QSize(320, 240) << QSize(400, 300);
    }

    void shownAtWindowSize()
    {
        QFETCH(QString, cameraCaps);
        QFETCH(QSize, window);
        QFETCH(QSize, frame);
        QFETCH(QSize, shown);
        MediaSession session;
        VideoWindow video(nullptr);
        video.setFixedSize(window);
        video.attachGrabber(&session.grabber());
        video.show();
        PaintLog paints;
        video.installEventFilter(&paints);
        SampleGrabber& grabber = session.grabber();
        if (cameraCaps.isEmpty()) {
            session.playFile(m_file);
        } else {
            DeviceEnum cameras(DeviceEnum::Category::Video);
            QCOMPARE(cameras.count(), 1);
            session.setVideoDevice(cameras.moniker(0));
            graphOf(session).setVideoCaps(cameraCaps);
            QVERIFY(session.startCamera());
        }
        QTRY_COMPARE_WITH_TIMEOUT(grabber.shownImage().size(), shown, 15000);
        QCOMPARE(grabber.shownImage().format(), QImage::Format_RGB32);
        const QImage snapshot = grabber.currentImage();
        QCOMPARE(snapshot.size(), frame);
        QCOMPARE(snapshot.format(), QImage::Format_BGR888);
        // Once the size has settled, a frame repaints the picture, never the bars.
        paints.rects.clear();
        const quint64 counted = grabber.frameCount();
        QTRY_VERIFY_WITH_TIMEOUT(paints.rects.size() >= 3 && grabber.frameCount() > counted + 3,
                                 15000);
        for (const QRect& r : std::as_const(paints.rects))
            QCOMPARE(r, video.pictureRect(frame));
        session.stop();
    }

    // The recording's encoder takes a thread per core for pictures above 720p only, set before
    // it opens its codec for the first caps.
    void encoderThreadsFollowThePictureSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("threads");
        QTest::newRow("640x480") << QSize(640, 480) << 1;
        QTest::newRow("1280x720") << QSize(1280, 720) << 1;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 0; // as many as there are cores
    }

    void encoderThreadsFollowThePictureSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, threads);
        const QString description =
            QStringLiteral("videotestsrc num-buffers=3 ! video/x-raw,format=I420,width=%1,height=%2"
                           " ! avenc_mpeg4 name=encoder threads=0 ! fakesink")
                .arg(size.width())
                .arg(size.height());
        ElementHandle pipeline =
            ElementHandle::adopt(gst_parse_launch(description.toUtf8().constData(), nullptr));
        QVERIFY(pipeline);
        ElementHandle encoder =
            ElementHandle::adopt(gst_bin_get_by_name(GST_BIN(pipeline.get()), "encoder"));
        media::threadsForLargePictures(encoder.get());
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
        GstHandle<GstMessage> done = GstHandle<GstMessage>::adopt(gst_bus_timed_pop_filtered(
            bus.get(), 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        QVERIFY(done && GST_MESSAGE_TYPE(done.get()) == GST_MESSAGE_EOS);
        int set = -1;
        g_object_get(encoder.get(), "threads", &set, nullptr);
        QCOMPARE(set, threads);
    }

    // A stopped recording goes on completing its file, and frames of its preview still on
    // their way reach the grabber after the stop emptied it. Stopped right after frames came,
    // many times over, the picture must be black each time, and stay so. Full HD pictures
    // shown at their size keep each frame long in the grabber's conversion, where the stop
    // finds it.
    void stopShowsBlack()
    {
        useDemoDevices("fullhdcamera,microphone");
        MediaSession session;
        DeviceEnum cameras(DeviceEnum::Category::Video);
        DeviceEnum microphones(DeviceEnum::Category::Audio);
        QCOMPARE(cameras.count(), 1);
        session.setVideoDevice(cameras.moniker(0));
        session.setAudioDevice(microphones.moniker(0));
        VideoWindow video(nullptr);
        video.setFixedSize(1920, 1080);
        video.attachGrabber(&session.grabber());
        video.show();
        SampleGrabber& grabber = session.grabber();
        const auto black = [&video] {
            const QImage shown = video.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != qRgb(0, 0, 0))
                        return false;
            return true;
        };
        for (int round = 0; round < 20; ++round) {
            const QString file = m_dir.filePath(QStringLiteral("stop%1.avi").arg(round));
            QVERIFY(session.startCamera(round % 2 ? file : QString()));
            // From the second frame on, frames follow each other as fast as the camera goes.
            QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > quint64(1 + round % 3), 10000);
            session.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
            // The event loop delivers whatever the stopped graph handed over meanwhile.
            QCoreApplication::processEvents();
            QVERIFY2(!grabber.hasFrame(), qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY2(grabber.frameSize().isEmpty(),
                     qPrintable(QStringLiteral("round %1").arg(round)));
            QVERIFY2(black(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }
};

VIDORRA_TEST_MAIN(TestVideoPath)
#include "tst_video_path.moc"
