// The camera and the playback transport on their own, with just their controls on a plain
// host widget and one media session on the demo devices: no main window, no web view.
#include "tests/support/MediaProbe.h"
#include "tests/support/TestMain.h"

#include "ui/capture/CaptureController.h"
#include "core/media/DeviceChoice.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"
#include "ui/capture/PlaybackController.h"
#include "core/media/SampleGrabber.h"
#include "ui/widgets/VideoWindow.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <gst/gst.h>

using namespace mediatest;

namespace
{
// The controls the window would give both controllers, wired to each other as it wires them.
struct MediaHost {
    QTemporaryDir dir;
    QWidget host;
    MediaSession session;
    std::unique_ptr<CaptureController> capture;
    std::unique_ptr<PlaybackController> playback;
    int cameraStops = 0;
    int nextNumber = 1;

    MediaHost()
    {
        MediaControls m;
        auto action = [this](const char* name) {
            auto* a = new QAction(QString::fromLatin1(name), &host);
            a->setCheckable(true);
            return a;
        };
        m.A_Play = action("A_Play");
        m.A_Stop = action("A_Stop");
        m.A_Capture = action("A_Capture");
        m.A_FullScreen = action("A_FullScreen");
        m.A_Bitmap = action("A_Bitmap");
        m.A_File = action("A_File");
        m.VideoWindow1 = new VideoWindow(&host);
        m.VideoWindow1->setGeometry(0, 0, 320, 240);
        m.DSTrackBar1 = new QSlider(Qt::Horizontal, &host);
        m.lblStatus = new QLabel(&host);
        m.TimerPlay = new QTimer(&host);
        m.TimerPlay->setInterval(20);
        m.Timer2 = new QTimer(&host);
        m.Timer2->setInterval(20);
        auto button = [this] { return new SkinButton(QString(), &host); };
        CaptureButtons c{button(), button(), button(), button(),
                         button(), button(), button(), button()};
        PlaybackButtons p{button(), button(), button(), button(), button(), button(), button()};
        AppDeps deps;
        capture = std::make_unique<CaptureController>(session, m, c, deps, &host);
        playback = std::make_unique<PlaybackController>(session, m, p, &host);
        capture->setNaming(
            {[] { return true; },
             [this] { return dir.filePath(QStringLiteral("REC%1.avi").arg(nextNumber++)); }});
        playback->setCameraSteps({[this] {
                                      ++cameraStops;
                                      capture->A_StopExecute();
                                  },
                                  [this](const QString& t) { capture->ShowCaptionOverlay(t); }});
        // The settings window binds the listed devices into the session, as at start-up.
        capture->createSettingsWindow();
        host.resize(400, 300);
        host.show();
    }
    ~MediaHost()
    {
        playback.reset();
        capture.reset();
    }
    // Waits until the readout has moved past `seconds` of media time.
    bool readoutPast(double seconds)
    {
        return QTest::qWaitFor(
            [&] { return graphOf(session).currentPosition() > qint64(seconds * 1e7); }, 20000);
    }
};
// Writes a clip with gst-launch-1.0: an AVI multiplexer named "m" fed by `sources`.
bool makeClip(const QString& file, const QString& sources)
{
    QProcess make;
    make.start(QStringLiteral("gst-launch-1.0"),
               QProcess::splitCommand(QStringLiteral("-q -e avimux name=m ! filesink location=") +
                                      file + QLatin1Char(' ') + sources));
    return make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit &&
           make.exitCode() == 0;
}

// A decoder for a made-up format that fails at its first data and, the first time it is
// asked, refuses to go down from READY to NULL: a file that fails while it gets ready, in a
// graph that then will not stop.
constexpr char kStubbornMagic[] = "VDSTUBBN";
std::atomic<int> stubbornRefusals{0};

struct StubbornDecoder {
    GstElement parent;
    bool refused;
};
struct StubbornDecoderClass {
    GstElementClass parent_class;
};
G_DEFINE_TYPE(StubbornDecoder, stubborn_decoder, GST_TYPE_ELEMENT)

GstStaticPadTemplate stubbornSink = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-vidorra-stubborn"));
GstStaticPadTemplate stubbornSrc =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

GstFlowReturn stubbornChain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(parent, STREAM, DECODE, ("the stubborn decoder fails"), (nullptr));
    return GST_FLOW_ERROR;
}

GstStateChangeReturn stubbornChangeState(GstElement* element, GstStateChange transition)
{
    auto* self = reinterpret_cast<StubbornDecoder*>(element);
    if (transition == GST_STATE_CHANGE_READY_TO_NULL && !self->refused) {
        self->refused = true;
        ++stubbornRefusals;
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(stubborn_decoder_parent_class)->change_state(element, transition);
}

void stubborn_decoder_class_init(StubbornDecoderClass* klass)
{
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &stubbornSink);
    gst_element_class_add_static_pad_template(element, &stubbornSrc);
    gst_element_class_set_static_metadata(element, "Stubborn decoder", "Codec/Decoder/Video",
                                          "Fails, then will not stop", "vidorra tests");
    element->change_state = stubbornChangeState;
}

void stubborn_decoder_init(StubbornDecoder* self)
{
    self->refused = false;
    GstPad* sink = gst_pad_new_from_static_template(&stubbornSink, "sink");
    gst_pad_set_chain_function(sink, stubbornChain);
    gst_element_add_pad(GST_ELEMENT(self), sink);
    gst_element_add_pad(GST_ELEMENT(self), gst_pad_new_from_static_template(&stubbornSrc, "src"));
}

void findStubborn(GstTypeFind* find, gpointer)
{
    const guint8* data = gst_type_find_peek(find, 0, sizeof(kStubbornMagic) - 1);
    if (data && std::memcmp(data, kStubbornMagic, sizeof(kStubbornMagic) - 1) == 0)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM,
                                           "application/x-vidorra-stubborn");
}

} // namespace

class TestMediaControllers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        useDemoDevices("camera,microphone");
        gst_init(nullptr, nullptr);
        QVERIFY(gst_element_register(nullptr, "vidorrastubborn", GST_RANK_PRIMARY + 1,
                                     stubborn_decoder_get_type()));
        QVERIFY(gst_type_find_register(nullptr, "vidorrastubbornfind", GST_RANK_PRIMARY,
                                       findStubborn, nullptr, nullptr, nullptr, nullptr));
    }

    // Preview, a recording and the stop step through the camera's own buttons: the picture
    // runs, the readout follows the graph, and the stop signals only once the file is whole.
    void cameraRecordsThroughItsButtons()
    {
        MediaHost h;
        // The controllers need no browser: none was built.
        for (QWidget* w : QApplication::allWidgets())
            QVERIFY(!w->inherits("QWebEngineView"));
        CaptureController& c = *h.capture;
        c.btnPlay->click();
        QVERIFY(h.session.MediaActive());
        QVERIFY(c.A_Play->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(h.session.grabber().frameCount() > 5, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.lblStatus->text().isEmpty(), 5000);

        c.BtnStartRec->click();
        QVERIFY(graphOf(h.session).recording());
        const QString file = c.CaptureFileName();
        QCOMPARE(file, h.dir.filePath(QStringLiteral("REC1.avi")));
        QVERIFY(h.readoutPast(2.2));
        QSignalSpy stopped(&c, &CaptureController::stopped);
        c.btnStop->click();
        QVERIFY(!c.A_Play->isChecked());
        QVERIFY(!c.A_Capture->isChecked());
        QVERIFY(c.lblStatus->text().isEmpty());
        QVERIFY(stopped.count() == 1 || stopped.wait(10000));
        QCOMPARE(stopped.count(), 1);

        const auto streams = probe(file);
        const StreamInfo* video = find(streams, "video");
        QVERIFY(video && find(streams, "audio"));
        QVERIFY2(video->packets >= 60, qPrintable(QString::number(video->packets)));
        QCOMPARE(headerFrames(file), video->packets);
    }

    // Playing a file runs the camera's stop step first, then the transport acts on the file:
    // pause holds the readout, fullscreen needs a picture and Esc always comes back.
    void transportPlaysPausesAndLeavesFullScreen()
    {
        MediaHost h;
        const QString file = h.dir.filePath(QStringLiteral("clip.avi"));
        {
            CaptureController& c = *h.capture;
            c.btnPlay->click();
            c.BtnStartRec->click();
            QVERIFY(h.readoutPast(3.0));
            QSignalSpy stopped(&c, &CaptureController::stopped);
            c.btnStop->click();
            QVERIFY(stopped.count() == 1 || stopped.wait(10000));
            QVERIFY(QFile::rename(c.CaptureFileName(), file));
        }
        h.capture->btnPlay->click();
        QVERIFY(graphOf(h.session).active());

        PlaybackController& p = *h.playback;
        p.PlayRecording(file);
        QCOMPARE(h.cameraStops, 1);
        QVERIFY(p.A_Play->isChecked());
        QVERIFY(!p.A_Capture->isEnabled());
        QVERIFY(h.readoutPast(0.5));
        QTRY_VERIFY_WITH_TIMEOUT(h.session.rendering(), 10000);

        p.btnPause->click();
        QCOMPARE(graphOf(h.session).state(), FilterGraph::State::Paused);
        QVERIFY(!p.TimerPlay->isActive()); // the readout holds
        const QString held = p.lblStatus->text();
        p.btnPause->click();
        QCOMPARE(graphOf(h.session).state(), FilterGraph::State::Running);
        QTRY_VERIFY_WITH_TIMEOUT(p.lblStatus->text() != held, 5000);

        p.btnAllScreen->click();
        QVERIFY(p.A_FullScreen->isChecked());
        QVERIFY(p.VideoWindow1->fullScreen());
        p.FormKeyDown(Qt::Key_Escape);
        QVERIFY(!p.A_FullScreen->isChecked());
        QVERIFY(!p.VideoWindow1->fullScreen());
        QCOMPARE(p.VideoWindow1->parentWidget(), &h.host);
    }

    // The readout keeps up with the file whether or not a picture comes with it: after every
    // tick it shows a position at most a few frames behind the graph's, and it moves. Also
    // right after the window was too busy to paint for a while (a stall of 0.4 s, made here).
    // While frames come they tick the readout, and the timer mostly stays asleep; without
    // them, the timer does every tick.
    void readoutKeepsUpWithAndWithoutPicture_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("framesTick");
        QTest::newRow("picture and sound")
            << "videotestsrc num-buffers=150 ! video/x-raw,width=320,height=240,framerate=30/1 ! "
               "avenc_mpeg4 ! m. audiotestsrc num-buffers=250 ! audio/x-raw,rate=48000 ! m."
            << true;
        QTest::newRow("sound only")
            << "audiotestsrc num-buffers=250 ! audio/x-raw,rate=48000 ! m." << false;
    }
    void readoutKeepsUpWithAndWithoutPicture()
    {
        QFETCH(QString, source);
        QFETCH(bool, framesTick);
        MediaHost h;
        const QString file = h.dir.filePath(QStringLiteral("clip.avi"));
        QVERIFY(makeClip(file, source));

        PlaybackController& p = *h.playback;
        auto shownMs = [&p] {
            const QStringList parts = p.lblStatus->text().split(QLatin1Char(':'));
            return parts.size() == 4 ? ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 +
                                        parts[2].toLongLong()) *
                                               1000 +
                                           parts[3].toLongLong()
                                     : -1;
        };
        qint64 worstLag = 0;
        QStringList seen;
        // Looks right after each refresh of the readout, by the timer or by a frame.
        connect(&p, &PlaybackController::readoutTicked, this, [&] {
            const qint64 graphMs = graphOf(h.session).currentPosition() / 10000;
            const qint64 shown = shownMs();
            if (shown >= 0 && graphMs > 0) {
                worstLag = std::max(worstLag, graphMs - shown);
                if (!seen.contains(p.lblStatus->text()))
                    seen << p.lblStatus->text();
            }
        });
        p.PlayRecording(file);
        QVERIFY(h.readoutPast(1.0));
        QSignalSpy readoutTicks(&p, &PlaybackController::readoutTicked);
        QSignalSpy timerTicks(p.TimerPlay, &QTimer::timeout);
        QThread::msleep(400); // the stall: frames and ticks queue up meanwhile
        QVERIFY(h.readoutPast(3.0));
        disconnect(&p, &PlaybackController::readoutTicked, this, nullptr);
        QVERIFY2(seen.size() >= 20, qPrintable(seen.join(QLatin1Char(' '))));
        const QString counts = QStringLiteral("%1 readout ticks, %2 by the timer")
                                   .arg(readoutTicks.count())
                                   .arg(timerTicks.count());
        if (framesTick)
            QVERIFY2(timerTicks.count() * 2 < readoutTicks.count(), qPrintable(counts));
        else
            QVERIFY2(timerTicks.count() == readoutTicks.count(), qPrintable(counts));
        // One frame interval and a tick, with room for a loaded machine.
        QVERIFY2(worstLag <= 250, qPrintable(QString::number(worstLag)));
    }

    // A failure found while frames tick the readout tears the graph down and lists the devices
    // again once, from the frame that finds it; the empty picture that the teardown puts up
    // ticks nothing more. The transport goes on with the next file.
    void failureWhileFramesTickRebuildsOnce()
    {
        MediaHost h;
        PlaybackController& p = *h.playback;
        int relists = 0;
        bool foundByFrame = false;
        connect(&h.session.deviceChoice(), &DeviceChoice::listedAfresh, this, [&] {
            ++relists;
            foundByFrame = p.TimerPlay->interval() != kReadoutTickMs;
        });
        const QString file = h.dir.filePath(QStringLiteral("clip.avi"));
        QVERIFY(makeClip(file, QStringLiteral("videotestsrc num-buffers=150 ! video/x-raw,width="
                                              "320,height=240,framerate=30/1 ! avenc_mpeg4 ! m.")));
        // The failure comes up during a frame's tick, once the frames took over: the next
        // frame finds it (the timer only watches then).
        connect(&p, &PlaybackController::readoutTicked, this, [&] {
            if (p.TimerPlay->interval() != kReadoutTickMs && relists == 0)
                h.session.setNeedsReinit(true);
        });
        p.PlayRecording(file);
        QTRY_VERIFY_WITH_TIMEOUT(relists > 0, 10000);
        disconnect(&p, &PlaybackController::readoutTicked, this, nullptr);
        QVERIFY(foundByFrame);
        QVERIFY(!h.session.NeedsReinit());
        QVERIFY(!graphOf(h.session).active());
        QCOMPARE(relists, 1);

        p.PlayRecording(file);
        QTRY_VERIFY_WITH_TIMEOUT(graphOf(h.session).currentPosition() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!p.lblStatus->text().isEmpty(), 5000);
        QCOMPARE(relists, 1);
    }

    // A file that fails while it gets ready, in a graph that then will not stop: it is
    // reported as any unplayable file is, the graph is emptied all the same, and the next file
    // plays.
    void fileFailingInAGraphThatWillNotStop()
    {
        MediaHost h;
        const QString bad = h.dir.filePath(QStringLiteral("stubborn.avi"));
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(kStubbornMagic) + QByteArray(64 * 1024, 'x'));
        out.close();
        const QString good = h.dir.filePath(QStringLiteral("good.avi"));
        QVERIFY(makeClip(good, QStringLiteral("videotestsrc num-buffers=60 ! video/x-raw,width="
                                              "320,height=240,framerate=30/1 ! avenc_mpeg4 ! m.")));

        PlaybackController& p = *h.playback;
        const int refusalsBefore = stubbornRefusals;
        QSignalSpy failed(&h.session, &MediaSession::fileFailed);
        p.PlayRecording(bad);
        QVERIFY(failed.count() == 1 || failed.wait(10000));
        QVERIFY(stubbornRefusals > refusalsBefore); // the graph did refuse to stop
        QVERIFY(!p.A_Play->isChecked());
        QVERIFY(!p.TimerPlay->isActive());
        QVERIFY(!h.session.rendering());

        p.PlayRecording(good);
        QVERIFY(p.A_Play->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(h.session.rendering(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(graphOf(h.session).currentPosition() > 0, 10000);
    }
};

VIDORRA_TEST_MAIN(TestMediaControllers)
#include "tst_media_controllers.moc"
