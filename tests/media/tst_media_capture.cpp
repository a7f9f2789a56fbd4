// The main window's camera, recording, stop, caption and snapshot handlers, driven as the
// user drives them, on the demo camera and microphone.
#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "ui/capture/TfrmSaveAsFile.h"
#include "core/media/Caption.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/SampleGrabber.h"
#include "core/media/gst/SampleGrabberPrivate.h"
#include "core/media/Snapshot.h"
#include "ui/capture/TfrmVideoSet.h"
#include "ui/widgets/VideoWindow.h"
#include "tests/support/Dialogs.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QtEndian>
#include <QtTest>

using namespace mediatest;

namespace
{

// Confirms the Save-as dialog with `name` in `folder` once its modal loop runs; a late
// fallback rejects a dialog left open so that a broken test fails instead of hanging.
void confirmSaveAs(const QString& folder, const QString& name)
{
    testsupport::whenModal<TfrmSaveAsFile>([folder, name](TfrmSaveAsFile* dialog) {
        dialog->SetDirectory(folder);
        dialog->edtFileName->setText(name);
        dialog->btnConfirm->click();
    });
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Fills a grabber with one solid frame through a real pipeline.
void feedSolidFrame(SampleGrabber& grabber, quint32 argb)
{
    ElementHandle pipeline = ElementHandle::adopt(gst_pipeline_new(nullptr));
    ElementHandle src = ElementHandle::adopt(gst_element_factory_make("videotestsrc", nullptr));
    ElementHandle convert = ElementHandle::adopt(gst_element_factory_make("videoconvert", nullptr));
    ElementHandle sink =
        media::makeGrabberSink(grabber.impl(), grabber.impl()->currentFeed(), false);
    g_object_set(src.get(), "pattern", 17 /* solid colour */, "foreground-color", argb,
                 "num-buffers", 1, nullptr);
    CapsHandle caps = CapsHandle::adopt(gst_caps_from_string("video/x-raw,width=320,height=240"));
    // The handles hold sunk references; the bin takes its own.
    gst_bin_add_many(GST_BIN(pipeline.get()), src.get(), convert.get(), sink.get(), nullptr);
    gst_element_link_filtered(src.get(), convert.get(), caps.get());
    gst_element_link(convert.get(), sink.get());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    QTRY_VERIFY_WITH_TIMEOUT(grabber.hasFrame(), 10000);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

} // namespace

class TestMediaCapture : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> f;
    TfrmVideoForm* w = nullptr;
    QString rec;

    FilterGraph& graph() { return graphOf(w->session()); }

    void open(const char* devices)
    {
        useDemoDevices(devices);
        f = std::make_unique<AppFixture>();
        w = &f->create();
        // FormCreate enables the start-up timer again; these tests start the camera by hand.
        w->timerFirstRun()->stop();
        rec = f->path(QStringLiteral("REC"));
        QDir().mkpath(rec);
        w->library().EdtRECPath->setText(rec);
        w->library().RecPath = rec;
        w->library().setAutoSaveTag(1);
    }

    // Lets the running graph's own clock pass `seconds`.
    void runFor(double seconds)
    {
        const qint64 target = graph().currentPosition() + qint64(seconds * 1e7);
        QTRY_VERIFY_WITH_TIMEOUT(graph().currentPosition() >= target, int(seconds * 4000) + 10000);
    }

private Q_SLOTS:
    void cleanup()
    {
        if (f)
            f->destroy();
        f.reset();
        w = nullptr;
    }

    void cameraStartShowsPreview()
    {
        open("camera,microphone");
        w->capture().btnPlay->click();
        QVERIFY(w->session().MediaActive());
        QVERIFY(w->playback().TimerPlay->isActive());
        QVERIFY(w->playback().A_Play->isChecked());
        QCOMPARE(graph().state(), FilterGraph::State::Running);
        QVERIFY(!graph().recording()); // the camera buttons never record
        QTRY_VERIFY_WITH_TIMEOUT(w->session().grabber().frameCount() > 3, 10000);
        const QImage frame = w->session().grabber().currentImage();
        QCOMPARE(frame.size(), QSize(640, 480));
        QVERIFY(w->playback()
                    .VideoWindow1->hasAlphaBitmap()); // the caption was requested after the run

        w->capture().btnStop->click();
        QVERIFY(!w->session().MediaActive());
        QVERIFY(!w->playback().TimerPlay->isActive());
        QVERIFY(!graph().active());
        QVERIFY(!w->session().grabber().hasFrame());
    }

    void cameraStartWithoutCamera()
    {
        open("microphone");
        w->capture().BtnStartCam->click();
        QVERIFY(w->session().MediaActive());
        QVERIFY(w->playback().TimerPlay->isActive());
        QCOMPARE(graph().state(), FilterGraph::State::Running);
        QVERIFY(!w->session().NeedsReinit());
        const QImage shot = w->playback().VideoWindow1->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
    }

    // A recording with the auto-save switch on, stopped by the stop button; a later camera
    // start leaves the recording alone.
    void recordStopAndRestartKeepsRecording()
    {
        open("camera,microphone");
        w->capture().btnPlay->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->session().grabber().frameCount() > 0, 10000);
        w->capture().BtnStartRec->click();
        QVERIFY(w->session().MediaActive());
        QVERIFY(w->playback().A_Capture->isChecked());
        QVERIFY(graph().recording());
        const QString file = w->capture().CaptureFileName();
        QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(rec).absoluteFilePath());
        runFor(2.0);
        w->capture().BtnStopCam->click();
        QVERIFY(!w->playback().A_Capture->isChecked());
        QVERIFY(!w->session().MediaActive());
        // The list shows the recording once its file is complete.
        QTRY_VERIFY_WITH_TIMEOUT(
            !w->library()
                 .LbVideoList->findItems(QFileInfo(file).fileName(), Qt::MatchExactly)
                 .isEmpty(),
            10000);
        const auto streams = probe(file);
        QVERIFY(find(streams, "video") && find(streams, "audio"));
        const QByteArray recorded = readAll(file);
        QVERIFY(recorded.contains("idx1"));

        w->capture().BtnStartCam->click();
        QVERIFY(!graph().recording());
        runFor(1.0);
        w->capture().btnStop->click();
        QCOMPARE(readAll(file), recorded);
    }

    // Choosing other devices while a recording runs leaves the recording running and intact;
    // the new camera is used from the next start.
    void deviceChoiceDuringRecording()
    {
        open("camera,camera2,microphone");
        w->capture().BtnStartRec->click();
        QVERIFY(graph().recording());
        runFor(1.0);
        TfrmVideoSet* set = w->frmVideoSet();
        set->CB_VideoCapFilters->setCurrentIndex(1);
        Q_EMIT set->CB_VideoCapFilters->activated(1);
        Q_EMIT set->CB_AudioCapFilters->activated(0);
        QCOMPARE(graph().state(), FilterGraph::State::Running);
        QVERIFY(graph().recording());
        runFor(1.0);
        w->capture().btnStop->click();
        const auto streams = probe(w->capture().CaptureFileName());
        const StreamInfo* v = find(streams, "video");
        QVERIFY(v && find(streams, "audio"));
        QVERIFY2(v->packets >= 0.95 * 2 * 30, qPrintable(QString::number(v->packets)));
        QVERIFY(readAll(w->capture().CaptureFileName()).contains("idx1"));
        w->capture().btnPlay->click();
        QCOMPARE(graph().videoSource().friendlyName(), QStringLiteral("Vidorra Demo Camera 2"));
    }

    // Without the video encoder the recording gets the sound only; the preview still runs.
    void recordingWithoutEncoder()
    {
        open("camera,microphone");
        w->session().setEncoderName(QStringLiteral("vidorra_no_such_encoder"));
        w->capture().BtnStartRec->click();
        QVERIFY(graph().recording());
        runFor(1.0);
        QVERIFY(w->session().grabber().frameCount() > 0);
        w->capture().btnStop->click();
        const auto streams = probe(w->capture().CaptureFileName());
        QVERIFY(!find(streams, "video"));
        QVERIFY(find(streams, "audio"));
    }

    void recordingDialogCancelled()
    {
        open("camera,microphone");
        w->library().setAutoSaveTag(0);
        w->capture().btnPlay->click();
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TfrmSaveAsFile*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->btnCancel->click();
        });
        w->capture().BtnVideoSaveAs->click();
        QVERIFY(!w->session().MediaActive()); // the camera that ran stays stopped
        QVERIFY(!graph().active());
        QVERIFY(QDir(rec).entryList(QDir::Files).isEmpty());
    }

    void snapshot()
    {
        open("camera,microphone");
        const QString bmp = f->path(QStringLiteral("shot.bmp"));
        QFile old(bmp);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();

        // An active graph whose grabber holds no frame yet: nothing written, file intact.
        graph().setMode(FilterGraph::Mode::Capture);
        graph().setActive(true);
        confirmSaveAs(f->dir.path(), QStringLiteral("shot"));
        w->capture().btnCatchPic->click();
        QCOMPARE(readAll(bmp), QByteArray("an older file"));
        QVERIFY(!w->session().NeedsReinit());

        w->capture().btnPlay->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->session().grabber().frameCount() > 2, 10000);
        confirmSaveAs(f->dir.path(), QStringLiteral("shot"));
        w->capture().btnCatchPic->click();
        const QByteArray b = readAll(bmp);
        const int row = (640 * 3 + 3) & ~3;
        QCOMPARE(b.size(), 54 + row * 480);
        QCOMPARE(b.left(2), QByteArray("BM"));
        QCOMPARE(le32(b, 2), quint32(b.size()));
        QCOMPARE(le32(b, 10), 54u);
        QCOMPARE(le32(b, 14), 40u);
        QCOMPARE(le32(b, 18), 640u);
        QCOMPARE(le32(b, 22), 480u);
        QCOMPARE(qFromLittleEndian<quint16>(b.constData() + 28), quint16(24));
        QCOMPARE(le32(b, 30), 0u);
        QVERIFY(QDir(f->dir.path()).entryList({QStringLiteral("*.bmp*")}, QDir::Files).size() == 1);

        // After the stop: no file written, the next media operation rebuilds.
        w->capture().btnStop->click();
        confirmSaveAs(f->dir.path(), QStringLiteral("after"));
        w->capture().btnCatchPic->click();
        QVERIFY(!QFile::exists(f->path(QStringLiteral("after.bmp"))));
        QVERIFY(w->session().NeedsReinit());
        w->capture().btnPlay->click();
        QVERIFY(!w->session().NeedsReinit());
    }

    // The BMP is the frame itself: bottom-up rows, blue-green-red.
    void bmpLayout()
    {
        QImage frame(3, 2, QImage::Format_BGR888);
        frame.setPixelColor(0, 0, QColor(10, 20, 30)); // top-left
        frame.setPixelColor(0, 1, QColor(40, 50, 60)); // bottom-left
        frame.setPixelColor(2, 1, QColor(70, 80, 90));
        const QByteArray b = media::encodeBmp24(frame);
        QCOMPARE(b.size(), 54 + 12 * 2);
        QCOMPARE(QByteArray(b.constData() + 54, 3),
                 QByteArray("\x3c\x32\x28", 3)); // bottom row first
        QCOMPARE(QByteArray(b.constData() + 60, 3), QByteArray("\x5a\x50\x46", 3));
        QCOMPARE(QByteArray(b.constData() + 66, 3), QByteArray("\x1e\x14\x0a", 3));
    }

    // The caption stands half transparent at the top-left; the rest of the picture is
    // untouched; an empty caption makes no request.
    void captionBlendedOverPicture()
    {
        open("none");
        VideoWindow* video = w->playback().VideoWindow1;
        feedSolidFrame(*&w->session().grabber(), 0xff0000ff); // blue
        video->setFixedSize(400, 300);
        w->capture().ShowCaptionOverlay(QString());
        QVERIFY(!video->hasAlphaBitmap());
        w->capture().ShowCaptionOverlay(QStringLiteral("摄像头录像 WWWWWWWW"));
        QVERIFY(video->hasAlphaBitmap());
        const QImage shot = video->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int blended = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - 128) <= 3 && qAbs(c.green() - 128) <= 3 && c.blue() >= 250)
                    ++blended;           // white glyph at 50 % over blue
                QVERIFY(c.red() <= 131); // never more than half of the white shows
            }
        QVERIFY2(blended > 50, qPrintable(QString::number(blended)));
        for (int y = 60; y < 300; y += 7)
            for (int x = 0; x < 400; x += 7)
                QCOMPARE(shot.pixelColor(x, y), QColor(0, 0, 255));
        // The grabber's frame (what a snapshot saves) has no caption.
        QCOMPARE(w->session().grabber().currentImage().pixelColor(5, 5), QColor(0, 0, 255));
    }

    void captionBitmapIsOneLineCutAtRightEdge()
    {
        QFont font = skin::songFont(12);
        font.setPointSize(15);
        font.setBold(true);
        const QImage bitmap = media::captionBitmap(
            QSize(60, 80), QStringLiteral("很长的字幕\n第二行"), font, Qt::white);
        QCOMPARE(bitmap.size(), QSize(60, 80));
        QCOMPARE(bitmap.depth(), 24);
        bool ink = false;
        for (int x = 0; x < 60; ++x)
            ink = ink || bitmap.pixelColor(x, 10) != media::kCaptionKey;
        QVERIFY(ink);
        for (int y = 40; y < 80; ++y)
            for (int x = 0; x < 60; ++x)
                QCOMPARE(bitmap.pixelColor(x, y), media::kCaptionKey); // no second line
    }

    void settingsWindowShowings()
    {
        open("camera,microphone");
        TfrmVideoSet* set = w->frmVideoSet();
        QVERIFY(!set->isVisible());
        // Each press shows it restored and in front: the first centred on the main window,
        // later where the user left it, minimised or not.
        w->capture().BtnRECSet->click();
        QVERIFY(set->isVisible());
        QVERIFY(!set->isMinimized());
        QVERIFY(!set->isModal());
        QVERIFY((set->frameGeometry().center() - w->frameGeometry().center()).manhattanLength() <=
                4);
        set->move(set->pos() + QPoint(30, 10));
        const QPoint left = set->pos();
        set->SpeedButton1->click();
        QVERIFY(!set->isVisible());
        w->capture().BtnRECSet->click();
        QVERIFY(set->isVisible());
        QVERIFY(!set->isMinimized());
        QCOMPARE(set->pos(), left);
        set->showMinimized();
        w->capture().BtnRECSet->click();
        QVERIFY(set->isVisible());
        QVERIFY(!set->isMinimized());
        QCOMPARE(set->pos(), left);
        set->close();
    }
};

VIDORRA_TEST_MAIN(TestMediaCapture)
#include "tst_media_capture.moc"
