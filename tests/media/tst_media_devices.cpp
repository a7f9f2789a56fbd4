// Cameras as real machines have them: raw, MJPEG only, slow raw beside fast MJPEG, sizes as
// ranges, no size at all, a virtual camera that lists more than it delivers; each previewed,
// recorded and snapshotted through the real graph; the readable format texts; a camera offered
// by two providers listed once, and two cameras of one model listed twice.
#include "core/media/gst/CameraFormat.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/gst/FormatText.h"
#include "core/media/gst/GstHandle.h"
#include "core/media/MediaSession.h"
#include "core/media/gst/PipeWireServer.h"
#include "core/media/SampleGrabber.h"
#include "core/media/Snapshot.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SessionInternals.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace mediatest;

namespace
{

// The size and rate of a file's first video stream. It stays at 0×0 with an empty rate when the
// probe did not give exactly three fields.
struct VideoStream {
    int width = 0;
    int height = 0;
    QString rate; // as ffprobe states it, e.g. "30/1"
};

// Runs ffprobe on the first video stream only and asks for bare CSV, so a 720p clip prints
// "1280,720,30/1", which splits into three fields. Any other output leaves the defaults: no video
// stream, ffprobe missing, or a probe cut off by the minute's wait. A bad file then fails the size
// comparison as 0×0 instead of reading past the list.
VideoStream probeVideo(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=width,height,r_frame_rate"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), path});
    p.waitForFinished(60000);
    // The trim drops ffprobe's closing newline, so the last field is "30/1" and not "30/1\n", and
    // the rate comparison can match.
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(',');
    VideoStream s;
    if (f.size() == 3) {
        s.width = f.at(0).toInt();
        s.height = f.at(1).toInt();
        s.rate = f.at(2);
    }
    return s;
}

} // namespace

// One temporary folder serves the whole run. Each camera row names its files after the camera
// token, so a recording ("camera.avi") and a snapshot ("camera.bmp") never overwrite each other or
// another camera's files.
class TestMediaDevices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QDir::tempPath() + "/vidorra-devices-XXXXXX"};

private Q_SLOTS:
    // Runs before every row of every test. cameraOfferedTwiceListedOnce sets this variable, and
    // clearing it here keeps that setting from merging cameras in any later listing.
    void init() { qunsetenv("VIDORRA_DEMO_V4L2_PATH"); }

    void cameraKinds_data();
    void cameraKinds();
    void formatChoice_data();
    void formatChoice();
    void formatLeftToTheCamera_data();
    void formatLeftToTheCamera();
    void formatText_data();
    void formatText();
    void deviceFormatsReadable();
    void cameraOfferedTwiceListedOnce();
    void twoCamerasOfOneModelListedTwice();
    void pipeWireServerFound_data();
    void pipeWireServerFound();
    void pipeWireServerStoppedWithFullQueue();
};

// Each camera kind gives two rows, one for preview and snapshot and one for recording, so seven
// kinds make fourteen rows. `size` is the picture size expected alike in the grabber, the BMP and
// the recorded file.
void TestMediaDevices::cameraKinds_data()
{
    QTest::addColumn<QByteArray>("camera");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("record");
    const struct {
        const char* token;
        const char* name;
        QSize size;
    } kinds[] = {{"camera", "Vidorra Demo Camera", {640, 480}},
                 {"mjpegcamera", "Vidorra Demo MJPEG Camera", {640, 480}},
                 // 720p at 30 fps only as MJPEG: raw would give 10 fps
                 {"mixedcamera", "Vidorra Demo Mixed Camera", {1280, 720}},
                 // 720p by default, raw
                 {"hdcamera", "Vidorra Demo HD Camera", {1280, 720}},
                 // MJPEG whose open device offers 1..65535 square; its listing has 720p
                 {"rangedcamera", "Vidorra Demo Ranged Camera", {1280, 720}},
                 // raw, no size named at all: asked for 720p
                 {"sizelesscamera", "Vidorra Demo Sizeless Camera", {1280, 720}},
                 // lists every size, delivers VGA: refuses 720p, then agrees on VGA
                 {"virtualcamera", "Vidorra Demo Virtual Camera", {640, 480}}};
    // Row names come out as, e.g., "mixedcamera: preview and snapshot" and "mixedcamera:
    // recording".
    for (const auto& k : kinds) {
        QTest::addRow("%s: preview and snapshot", k.token)
            << QByteArray(k.token) << k.name << k.size << false;
        QTest::addRow("%s: recording", k.token) << QByteArray(k.token) << k.name << k.size << true;
    }
}

// Selects a single demo camera and checks that it is the only one listed, under its expected name.
// It then starts it through the session, with or without a file. The preview branch measures the
// frame rate against the graph's clock and saves a snapshot. The recording branch runs for about
// four seconds, stops, and checks the file with ffprobe.
void TestMediaDevices::cameraKinds()
{
    QFETCH(QByteArray, camera);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, record);
    // Only the camera is listed, with no microphone, so the device list holds exactly this one
    // video source.
    useDemoDevices(camera.constData());
    DeviceEnum cameras(DeviceEnum::Category::Video);
    QCOMPARE(cameras.count(), 1);
    QCOMPARE(cameras.friendlyName(0), name);

    const QString file = m_dir.filePath(QString::fromLatin1(camera) + ".avi");
    MediaSession session;
    SampleGrabber& grabber = session.grabber();
    FilterGraph& graph = graphOf(session);
    session.setVideoDevice(cameras.moniker(0));
    // What the session does not take care of itself (a camera refusing its format is started
    // again, which is no failure).
    QString failure;
    QObject::connect(&session, &MediaSession::errorOccurred,
                     [&failure](const QString& message) { failure = message; });
    // An empty file name asks for preview only. The next line checks that the graph records
    // exactly when a file was given.
    QVERIFY(session.startCamera(record ? file : QString()));
    QCOMPARE(graph.recording(), record);

    if (!record) {
        // Waits for 30 frames or for a reported error, whichever comes first. A failure then
        // surfaces as its own message and not as a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() >= 30 || !failure.isEmpty(), 15000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The session must not have flagged itself for a rebuild while the camera settled on a
        // format.
        QVERIFY(!session.NeedsReinit());
        QCOMPARE(grabber.currentImage().size(), size);
        // The preview keeps pace with the camera: about 30 frames per second of its clock.
        const quint64 before = grabber.frameCount();
        const qint64 from = graph.currentPosition();
        QVERIFY(runFor(graph, from / 1e7 + 2.0));
        const double fps =
            (grabber.frameCount() - before) / ((graph.currentPosition() - from) / 1e7);
        // A busy machine may drop a preview frame now and then (the preview queue leaks);
        // the mixed camera's raw 720p would give 10.
        QVERIFY2(fps > 20 && fps < 35, qPrintable(QString::number(fps)));
        // Writing the grabber's image and loading it back checks that the saved file itself
        // carries the camera's size.
        const QString shot = m_dir.filePath(QString::fromLatin1(camera) + ".bmp");
        media::saveBmp24(shot, grabber.currentImage());
        QCOMPARE(QImage(shot).size(), size);
        // The preview row ends here. Only recording rows go on below.
        graph.stop();
        return;
    }
    // A camera started a second time runs from then on: its graph's clock tells how long.
    QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > 0 || !failure.isEmpty(), 15000);
    QVERIFY(runFor(graph, 4.0));
    QVERIFY(graph.recording());
    // The recorded span is read before stopping. It sets the frame-count bounds below.
    const double seconds = graph.currentPosition() / 1e7;
    session.stop();
    // The stop returns before the file is finalised. Waiting until the session is no longer
    // finishing lets ffprobe read a complete header and index.
    QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const auto streams = probe(file);
    const StreamInfo* v = find(streams, "video");
    QVERIFY(v);
    QCOMPARE(v->codecName, QStringLiteral("mpeg4"));
    const VideoStream stream = probeVideo(file);
    QCOMPARE(QSize(stream.width, stream.height), size);
    QCOMPARE(stream.rate, QStringLiteral("30/1"));
    qInfo("%s: %lld frames in %.2f s", camera.constData(), v->packets, seconds);
    // With 4.0 s recorded, the packet count must lie between qint64(0.95 * 30 * 4) = 114 and
    // qint64(30 * 4 + 15) = 135. That allows 5% dropped frames below and 15 extra frames above.
    QVERIFY2(v->packets >= qint64(0.95 * 30 * seconds) && v->packets <= qint64(30 * seconds + 15),
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(v->packets).arg(seconds)));
}

// What the graph asks a camera for and puts after it, for formats as drivers list them.
void TestMediaDevices::formatChoice_data()
{
    // The offered caps are what the open camera pad reports. `chosen` is the format the choice
    // should fix on.
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("chosen"); // empty: nothing decodable
    QTest::addColumn<QString>("chain");  // the kinds of element between camera and tee
    QTest::addColumn<QString>("listed"); // what the device lists; empty: nothing
    QTest::newRow("raw only") << "video/x-raw, format=YUY2, width=640, height=480, "
                                 "framerate=30/1; video/x-raw, format=YUY2, width=1280, "
                                 "height=720, framerate=30/1"
                              << "video/x-raw, format=YUY2, width=640, height=480, "
                                 "framerate=30/1"
                              << "filter" << QString();
    QTest::newRow("720p at full rate only as MJPEG")
        << "video/x-raw, format=YUY2, width=1280, height=720, framerate={ 10/1, 5/1 }; "
           "video/x-raw, format=YUY2, width=640, height=480, framerate={ 30/1, 15/1 }; "
           "image/jpeg, width=1280, height=720, framerate={ 30/1, 15/1 }"
        << "image/jpeg, width=1280, height=720, framerate=30/1"
        << "filter,decoder" << QString();
    QTest::newRow("raw wins a tie")
        << "image/jpeg, width=640, height=480, framerate=30/1; video/x-raw, "
           "format=YUY2, "
           "width=640, height=480, framerate=30/1"
        << "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1"
        << "filter" << QString();
    QTest::newRow("stepwise sizes: nearest 720p")
        << "image/jpeg, width=[ 160, 1920 ], height=[ 120, 1080 ], framerate=[ 1/1, 30/1 ]"
        << "image/jpeg, width=1280, height=720, framerate=30/1"
        << "filter,decoder" << QString();
    QTest::newRow("open device's whole range: nearest 720p, not the top")
        << "image/jpeg, width=[ 1, 65535 ], height=[ 1, 65535 ], framerate=[ 1/1, 60/1 ]"
        << "image/jpeg, width=1280, height=720, framerate=30/1"
        << "filter,decoder" << QString();
    QTest::newRow("range below 720p: its largest")
        << "video/x-raw, format=YUY2, width=[ 160, 640, 16 ], height=[ 120, 480, 8 ], "
           "framerate=[ 5/1, 25/1 ]"
        << "video/x-raw, format=YUY2, width=640, height=480, framerate=25/1"
        << "filter" << QString();
    QTest::newRow("rates above 30: the nearest end")
        << "video/x-raw, format=NV12, width=[ 320, 3840 ], height=[ 240, 2160 ], "
           "framerate=[ 50/1, 120/1 ]"
        << "video/x-raw, format=NV12, width=1280, height=720, framerate=50/1"
        << "filter" << QString();
    QTest::newRow("stepped sizes: the nearest step")
        << "video/x-raw, format=YUY2, width=[ 320, 1920, 320 ], height=[ 256, 1024, 256 ], "
           "framerate=30/1"
        << "video/x-raw, format=YUY2, width=1280, height=768, framerate=30/1"
        << "filter" << QString();
    QTest::newRow("no size named: 720p asked")
        << "video/x-raw, format=YUY2, framerate=30/1"
        << "video/x-raw, format=YUY2, width=1280, height=720, framerate=30/1"
        << "filter" << QString();
    QTest::newRow("fixed sizes before a range")
        << "image/jpeg, width=[ 1, 65535 ], height=[ 1, 65535 ], framerate=[ 1/1, 60/1 ]; "
           "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1"
        << "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1"
        << "filter" << QString();
    QTest::newRow("H.264 parsed and decoded")
        << "video/x-h264, stream-format=byte-stream, width=1920, height=1080, "
           "framerate=30/1; video/x-raw, format=YUY2, width=1920, height=1080, "
           "framerate=5/1"
        << "video/x-h264, stream-format=byte-stream, width=1920, height=1080, framerate=30/1"
        << "filter,parser,decoder" << QString();
    QTest::newRow("undecodable first format skipped")
        << "video/x-vidorra-unknown, width=1920, height=1080, framerate=60/1; "
           "video/x-raw, format=NV12, width=320, height=240, framerate=30/1"
        << "video/x-raw, format=NV12, width=320, height=240, framerate=30/1"
        << "filter" << QString();
    QTest::newRow("nothing decodable")
        << "video/x-vidorra-unknown, width=640, height=480, framerate=30/1" << QString() << "filter"
        << QString();
    // What real devices do: the listing has a fixed size, the open device a range.
    QTest::newRow("listing's fixed size before the open device's range")
        << "image/jpeg, width=[ 1, 65535 ], height=[ 1, 65535 ], framerate=[ 1/1, 60/1 ]"
        << "image/jpeg, width=1920, height=1080, framerate=30/1"
        << "filter,decoder"
        << "image/jpeg, width=1920, height=1080, framerate=30/1";
    QTest::newRow("listed size the open device no longer offers")
        << "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1"
        << "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1"
        << "filter"
        << "video/x-raw, format=YUY2, width=1920, height=1080, framerate=30/1";
    QTest::newRow("listed rates narrowed by the open device")
        << "image/jpeg, width=1280, height=720, framerate=[ 1/1, 15/1 ]"
        << "image/jpeg, width=1280, height=720, framerate=15/1"
        << "filter,decoder"
        << "image/jpeg, width=1280, height=720, framerate={ 60/1, 30/1, 15/1 }";
}

void TestMediaDevices::formatChoice()
{
    QFETCH(QString, offered);
    QFETCH(QString, chosen);
    QFETCH(QString, chain);
    QFETCH(QString, listed);
    CapsHandle offeredCaps = CapsHandle::adopt(gst_caps_from_string(offered.toUtf8().constData()));
    QVERIFY(offeredCaps);
    // Left empty for rows with no listing, and passed on as such to both the choice and the chain.
    CapsHandle listedCaps;
    if (!listed.isEmpty())
        listedCaps = CapsHandle::adopt(gst_caps_from_string(listed.toUtf8().constData()));
    CapsHandle choice = media::chooseCameraFormat(offeredCaps.get(), listedCaps.get());
    if (chosen.isEmpty()) {
        QVERIFY(!choice);
    } else {
        QVERIFY(choice);
        CapsHandle expected = CapsHandle::adopt(gst_caps_from_string(chosen.toUtf8().constData()));
        GstHandle<gchar> text = GstHandle<gchar>::adopt(gst_caps_to_string(choice.get()));
        QVERIFY2(gst_caps_is_equal(choice.get(), expected.get()), text.get());
    }

    // A stand-in camera: a bin whose pad offers exactly those formats.
    ElementHandle camera = ElementHandle::adopt(gst_bin_new(nullptr));
    // The capsfilter restricts its source pad to exactly the offered formats. The bin's ghost pad
    // below then offers the same set as a camera would.
    ElementHandle filter = ElementHandle::adopt(gst_element_factory_make("capsfilter", nullptr));
    g_object_set(filter.get(), "caps", offeredCaps.get(), nullptr);
    gst_bin_add(GST_BIN(camera.get()), filter.get());
    PadHandle inner = PadHandle::adopt(gst_element_get_static_pad(filter.get(), "src"));
    gst_element_add_pad(camera.get(), gst_ghost_pad_new("src", inner.get()));
    // The chain depends on the chosen format. For example, an MJPEG choice gives the capsfilter
    // plus a JPEG decoder, read below as "filter,decoder".
    const std::vector<ElementHandle> elements =
        media::cameraChain(camera.get(), listedCaps.get(), QString());
    gst_element_set_state(camera.get(), GST_STATE_NULL);
    QStringList kinds;
    // Each element is classed by its factory's klass metadata. "Parser" is tested first, then
    // "Decoder", and anything else, such as the capsfilter, counts as a filter. For H.264 this
    // gives "filter,parser,decoder".
    for (const ElementHandle& e : elements) {
        const QString klass = QString::fromUtf8(gst_element_factory_get_metadata(
            gst_element_get_factory(e.get()), GST_ELEMENT_METADATA_KLASS));
        kinds << (klass.contains(QLatin1String("Parser"))    ? "parser"
                  : klass.contains(QLatin1String("Decoder")) ? "decoder"
                                                             : "filter");
    }
    QCOMPARE(kinds.join(QLatin1Char(',')), chain);
}

// The second chance of a camera that refused its format: nothing asked of it, and whatever it
// sends, raw or compressed, decoded into the preview.
void TestMediaDevices::formatLeftToTheCamera_data()
{
    // All three rows expect VGA. The virtual camera lists every size but delivers only 640×480, so
    // with nothing asked it must still arrive at VGA.
    QTest::addColumn<QByteArray>("camera");
    QTest::addColumn<QSize>("size");
    QTest::newRow("raw") << QByteArray("camera") << QSize(640, 480);
    QTest::newRow("MJPEG") << QByteArray("mjpegcamera") << QSize(640, 480);
    QTest::newRow("virtual camera's one size") << QByteArray("virtualcamera") << QSize(640, 480);
}

// Builds a FilterGraph directly instead of through a session, so no recovery of the session's own
// steps in. With setFreeCameraFormat(true) no format is asked of the camera, and whatever it sends
// must reach the grabber decoded. The setters all come before renderPreview and run.
void TestMediaDevices::formatLeftToTheCamera()
{
    QFETCH(QByteArray, camera);
    QFETCH(QSize, size);
    useDemoDevices(camera.constData());
    DeviceEnum cameras(DeviceEnum::Category::Video);
    QCOMPARE(cameras.count(), 1);
    SampleGrabber grabber;
    FilterGraph graph;
    graph.setGrabber(&grabber);
    graph.setVideoSource(cameras.moniker(0));
    graph.setFreeCameraFormat(true);
    graph.setMode(FilterGraph::Mode::Capture);
    graph.setActive(true);
    QString failure;
    QObject::connect(&graph, &FilterGraph::errorOccurred,
                     [&failure](const QString& message) { failure = message; });
    graph.renderPreview();
    graph.run();
    // Five frames suffice here. The test checks only the decoded size, not the rate.
    QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() >= 5 || !failure.isEmpty(), 15000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(grabber.currentImage().size(), size);
    graph.stop();
}

// Expected texts follow fixed patterns. A value list or range shows as low–high (15, 30 and 5 fps
// give "5–30"). Two formats are joined by "/", while the eleven-format list shows only its first
// format plus a count. 30000/1001 is rounded to 29.97. A fixed 0/1 rate gets its own variable-rate
// wording, but a range starting at 0 still prints as "0–60".
void TestMediaDevices::formatText_data()
{
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QString>("text");
    QTest::newRow("raw camera") << "video/x-raw, format=YUY2, width=640, height=480, "
                                   "framerate=30/1"
                                << "YUY2 640×480 30 fps";
    QTest::newRow("mjpeg") << "image/jpeg, width=1280, height=720, framerate=30/1"
                           << "MJPEG 1280×720 30 fps";
    QTest::newRow("rates listed") << "image/jpeg, width=1920, height=1080, "
                                     "framerate={ 30/1, 15/1, 5/1 }"
                                  << "MJPEG 1920×1080 5–30 fps";
    QTest::newRow("ntsc rate") << "video/x-raw, format=NV12, width=720, height=480, "
                                  "framerate=30000/1001"
                               << "NV12 720×480 29.97 fps";
    QTest::newRow("h264") << "video/x-h264, stream-format=byte-stream, width=1920, "
                             "height=1080, framerate=30/1"
                          << "H.264 1920×1080 30 fps";
    QTest::newRow("size range") << "video/x-raw, format={ YUY2, NV12 }, width=[ 160, 1920 ], "
                                   "height=[ 120, 1080 ], framerate=[ 0/1, 60/1 ]"
                                << "YUY2/NV12 160×120–1920×1080 0–60 fps";
    QTest::newRow("variable rate")
        << "video/x-raw, format=I420, width=320, height=240, framerate=0/1"
        << "I420 320×240 可变帧率";
    QTest::newRow("microphone") << "audio/x-raw, format=S16LE, layout=interleaved, rate=48000, "
                                   "channels=2"
                                << "S16LE 48000 Hz 2 声道";
    QTest::newRow("sound server")
        << "audio/x-raw, format={ S16LE, S16BE, F32LE, F32BE, S32LE, S32BE, S24LE, S24BE, "
           "S24_32LE, S24_32BE, U8 }, layout=interleaved, rate=[ 1, 384000 ], channels=[ 1, 32 ]"
        << "S16LE 等 11 种 1–384000 Hz 1–32 声道";
    QTest::newRow("a-law") << "audio/x-alaw, rate=[ 1, 384000 ], channels=[ 1, 32 ]"
                           << "A-law 1–384000 Hz 1–32 声道";
    QTest::newRow("rates listed, sound")
        << "audio/x-raw, format=S16LE, rate={ 44100, 48000 }, channels=1"
        << "S16LE 44100–48000 Hz 1 声道";
}

// formatText takes one caps structure, so each row must parse to exactly one. The size check
// catches a row that was split by a stray ";".
void TestMediaDevices::formatText()
{
    QFETCH(QString, caps);
    QFETCH(QString, text);
    CapsHandle parsed = CapsHandle::adopt(gst_caps_from_string(caps.toUtf8().constData()));
    QVERIFY(parsed);
    QCOMPARE(gst_caps_get_size(parsed.get()), 1u);
    QCOMPARE(media::formatText(gst_caps_get_structure(parsed.get(), 0)), text);
}

// What the settings window lists: one readable line per format the device offers.
void TestMediaDevices::deviceFormatsReadable()
{
    // The mixed camera's lines come in its listing order, raw sizes first and then MJPEG. The
    // microphone's stereo line comes before mono.
    useDemoDevices("mixedcamera,microphone");
    DeviceEnum cameras(DeviceEnum::Category::Video);
    QCOMPARE(cameras.moniker(0).mediaTypes(),
             (QStringList{"YUY2 1280×720 10 fps", "YUY2 640×480 30 fps", "YUY2 320×240 30 fps",
                          "MJPEG 1280×720 30 fps", "MJPEG 640×480 30 fps"}));
    DeviceEnum microphones(DeviceEnum::Category::Audio);
    QCOMPARE(microphones.moniker(0).mediaTypes(),
             (QStringList{"S16LE 48000 Hz 2 声道", "S16LE 48000 Hz 1 声道"}));
}

// Two cameras with one device path stand for a camera that V4L2 and PipeWire both list.
void TestMediaDevices::cameraOfferedTwiceListedOnce()
{
    // Apart, the two demo cameras are two devices. Giving both the same V4L2 path through the
    // variable makes them one device offered twice, listed once under the first camera's name.
    // init clears the variable for the next test.
    useDemoDevices("camera,camera2");
    DeviceEnum apart(DeviceEnum::Category::Video);
    QCOMPARE(apart.count(), 2);
    qputenv("VIDORRA_DEMO_V4L2_PATH", "/dev/video0");
    DeviceEnum same(DeviceEnum::Category::Video);
    QCOMPARE(same.count(), 1);
    QCOMPARE(same.friendlyName(0), QStringLiteral("Vidorra Demo Camera"));
}

// Two cameras of one model (one name) at two device paths: both listed, told apart by where
// they are, never merged as one device offered twice.
void TestMediaDevices::twoCamerasOfOneModelListedTwice()
{
    // The twin shares the first camera's name and formats, and only its address differs. The two
    // must stay separate, with distinct identities, so merging has to rest on the device path and
    // not on the name.
    useDemoDevices("camera,twincamera");
    DeviceEnum cameras(DeviceEnum::Category::Video);
    QCOMPARE(cameras.count(), 2);
    QCOMPARE(cameras.friendlyName(0), QStringLiteral("Vidorra Demo Camera"));
    QCOMPARE(cameras.friendlyName(1), QStringLiteral("Vidorra Demo Camera"));
    QCOMPARE(cameras.moniker(0).address(), QStringLiteral("/dev/vidorra-demo-camera"));
    QCOMPARE(cameras.moniker(1).address(), QStringLiteral("/dev/vidorra-demo-twincamera"));
    QVERIFY(cameras.moniker(0).identity() != cameras.moniker(1).identity());
    QCOMPARE(cameras.moniker(0).mediaTypes(), cameras.moniker(1).mediaTypes());
}

// An empty value means the variable is unset. The rows show how the path is formed. A named remote
// is joined to PIPEWIRE_RUNTIME_DIR when that is set, and otherwise to XDG_RUNTIME_DIR.
// "pipewire-0" is the name when no remote is given. An absolute remote is taken as it is. No
// folder at all gives an empty path. Only a live listener answers: a stale socket file and a
// regular file do not.
void TestMediaDevices::pipeWireServerFound_data()
{
    // "$T" is a fresh folder; `listening` and `stale` are socket files in it, the first with a
    // listener, the second left by a listener that has gone.
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("pipewireDir");
    QTest::addColumn<QString>("xdgDir");
    QTest::addColumn<QString>("socket");
    QTest::addColumn<bool>("answers");
    QTest::newRow("no runtime folder") << ""
                                       << ""
                                       << ""
                                       << "" << false;
    QTest::newRow("default name, nobody there") << ""
                                                << ""
                                                << "$T"
                                                << "$T/pipewire-0" << false;
    QTest::newRow("named remote listening") << "listening"
                                            << ""
                                            << "$T"
                                            << "$T/listening" << true;
    QTest::newRow("named remote gone") << "stale"
                                       << ""
                                       << "$T"
                                       << "$T/stale" << false;
    QTest::newRow("PipeWire's folder before XDG") << "listening"
                                                  << "$T"
                                                  << "/nonexistent"
                                                  << "$T/listening" << true;
    QTest::newRow("absolute remote") << "$T/listening"
                                     << ""
                                     << ""
                                     << "$T/listening" << true;
    QTest::newRow("a regular file") << "plain"
                                    << ""
                                    << "$T"
                                    << "$T/plain" << false;
}

// Lays out the three kinds of file the rows point at, then sets the row's variables, asks for the
// path and the answer, and restores the variables before comparing.
void TestMediaDevices::pipeWireServerFound()
{
    QFETCH(QString, remote);
    QFETCH(QString, pipewireDir);
    QFETCH(QString, xdgDir);
    QFETCH(QString, socket);
    QFETCH(bool, answers);
    QTemporaryDir dir(QDir::tempPath() + "/vidorra-pw-XXXXXX");
    auto place = [&dir](QString s) { return s.replace(QLatin1String("$T"), dir.path()); };
    // Returns a listening descriptor, or -1 if socket, bind or listen fails. qstrncpy cuts a path
    // longer than sun_path, which a short temporary folder stays under.
    auto bindAt = [&dir](const char* name) {
        const QByteArray path = (dir.path() + "/" + name).toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool ok = fd >= 0 &&
                        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                        ::listen(fd, 4) == 0;
        return ok ? fd : -1;
    };
    const int listening = bindAt("listening");
    QVERIFY(listening >= 0);
    // Closing right after bind and listen leaves the socket file on disk with no one behind it, so
    // a connection there is refused.
    const int gone = bindAt("stale");
    QVERIFY(gone >= 0);
    ::close(gone);
    QFile plain(dir.path() + "/plain");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The variables as the row gives them, and back to what they were afterwards.
    const char* names[] = {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR",
                           "USERPROFILE"};
    // USERPROFILE gets an empty value, so it is unset for every row.
    const QString row[] = {place(remote), place(pipewireDir), place(xdgDir), QString()};
    // qEnvironmentVariable gives an empty string both for unset and for set-but-empty variables.
    // Restoring through `set` therefore leaves an originally empty variable unset.
    QString kept[4];
    auto set = [](const char* name, const QString& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    };
    for (int i = 0; i < 4; ++i) {
        kept[i] = qEnvironmentVariable(names[i]);
        set(names[i], row[i]);
    }
    // Both results are taken while the row's variables are in force. The variables and the
    // listener are restored before the QCOMPAREs, because a failing comparison returns from the
    // function at once.
    const QString path = media::pipeWireSocketPath();
    const bool answered = media::pipeWireServerAnswers();
    for (int i = 0; i < 4; ++i)
        set(names[i], kept[i]);
    ::close(listening);

    QCOMPARE(path, place(socket));
    QCOMPARE(answered, answers);
}

// A server that stopped taking connections (stopped dead, its queue full): asking whether it
// answers returns, with no.
void TestMediaDevices::pipeWireServerStoppedWithFullQueue()
{
    // The server listens with a backlog of one and never accepts. The loop keeps connecting until
    // a connection is refused or 64 have queued, and then asks whether the server answers. The
    // call must come back, and with no.
    QTemporaryDir dir(QDir::tempPath() + "/vidorra-pw-XXXXXX");
    const QByteArray path = (dir.path() + "/pipewire-0").toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(server >= 0);
    QVERIFY(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(server, 1) == 0);
    // Connections nobody accepts, until the queue takes no more.
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        // A non-blocking socket makes a connect to the full queue fail at once instead of waiting
        // for the server to accept.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const bool taken =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        // The socket of a failed connect is kept as well, so the cleanup below closes every
        // descriptor opened here.
        queued.push_back(fd);
        if (!taken)
            break;
    }
    // qgetenv's null result tells an unset variable from an empty one, so the old value is
    // restored exactly, including when it was set but empty.
    const QByteArray kept = qgetenv("PIPEWIRE_RUNTIME_DIR");
    qputenv("PIPEWIRE_RUNTIME_DIR", dir.path().toLocal8Bit());
    const bool answered = media::pipeWireServerAnswers();
    if (kept.isNull())
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    else
        qputenv("PIPEWIRE_RUNTIME_DIR", kept);
    for (int fd : queued)
        ::close(fd);
    ::close(server);
    QVERIFY(!answered);
}

// A hand-written main instead of a test macro, so GStreamer is initialised before QGuiApplication
// and before any test row parses caps strings. QTest::qExec then runs every slot on the one test
// object.
int main(int argc, char** argv)
{
    gst_init(&argc, &argv); // caps are parsed before any graph is made
    QGuiApplication app(argc, argv);
    TestMediaDevices test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_media_devices.moc"
