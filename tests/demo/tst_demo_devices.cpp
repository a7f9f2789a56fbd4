// The demo devices plugin (demo/): what GstDeviceMonitor lists for each VIDORRA_DEMO_* setting,
// the caps and input-line properties of the devices, and the live elements they create.
// Runs with GST_PLUGIN_PATH pointing at the built plugin (set by vidorra_add_test).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "core/media/gst/GstHandle.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace
{

// Display names matched exactly by DeviceList::find and get, and used in the expected listings.
constexpr const char* kCamera = "Vidorra Demo Camera";
constexpr const char* kCamera2 = "Vidorra Demo Camera 2";
constexpr const char* kMjpegCamera = "Vidorra Demo MJPEG Camera";
constexpr const char* kMixedCamera = "Vidorra Demo Mixed Camera";
constexpr const char* kMicrophone = "Vidorra Demo Microphone";
// Used by waitError to bound how long a test waits for an ERROR message.
constexpr GstClockTime kBusTimeout = 10 * GST_SECOND;

// Every pointer is held by the media engine's handle, with its reference adopted.
template <typename T> using GstPtr = GstHandle<T>;
using CapsPtr = GstHandle<GstCaps>;
using StructurePtr = GstHandle<GstStructure>;
using SamplePtr = GstHandle<GstSample>;
using MessagePtr = GstHandle<GstMessage>;

// Takes ownership of a GLib-allocated string and frees it once it has been copied. A null pointer
// gives a null QString.
QString takeString(gchar* text)
{
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

QString displayName(GstDevice* device)
{
    return takeString(gst_device_get_display_name(device));
}

// A device belongs to the demo plugin if its properties name the vidorra-demo API or its display
// name has the demo prefix. g_strcmp0 tolerates a null api when there are no properties. Other
// providers' devices are filtered out here, so the expected counts cover only the demo plugin.
bool isDemoDevice(GstDevice* device)
{
    StructurePtr props = StructurePtr::adopt(gst_device_get_properties(device));
    const gchar* api = props ? gst_structure_get_string(props.get(), "device.api") : nullptr;
    return g_strcmp0(api, "vidorra-demo") == 0 ||
           displayName(device).startsWith(QLatin1String("Vidorra Demo"));
}

/// The demo devices a monitor for cameras and microphones lists, in listing order.
struct DeviceList {
    // Each handle holds its own reference, so the devices outlive the monitor that listed them.
    QList<GstHandle<GstDevice>> devices;

    // Borrowed pointer, valid while this list holds the device. On a temporary such as
    // probe().find(name), it stays valid only until the end of that full expression.
    GstDevice* find(const QString& name) const { return get(name).get(); }
    // Returns the first device in listing order whose display name matches, or an empty handle.
    GstHandle<GstDevice> get(const QString& name) const
    {
        for (const auto& device : devices)
            if (displayName(device.get()) == name)
                return device;
        return {};
    }
    // Sorted, so comparisons ignore listing order, but duplicates stay. The twin row therefore
    // gives kCamera twice.
    QStringList names(const char* deviceClass) const
    {
        QStringList result;
        for (const auto& device : devices)
            if (gst_device_has_classes(device.get(), deviceClass))
                result << displayName(device.get());
        result.sort();
        return result;
    }
};

// Consumes a list that carries one reference per device, such as the one
// gst_device_monitor_get_devices returns. Kept devices get an extra reference of their own, and
// g_list_free_full then drops the list's references. Example: with three devices listed and two
// from the demo plugin, only those two stay alive, each held by one handle.
DeviceList demoDevicesFrom(GList* listed)
{
    DeviceList result;
    for (GList* item = listed; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        if (isDemoDevice(device))
            result.devices << GstHandle<GstDevice>::ref(device);
    }
    g_list_free_full(listed, gst_object_unref);
    return result;
}

// Watches video and audio sources with any caps (null filter). The caller owns the returned
// monitor.
GstDeviceMonitor* newMonitor()
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    return monitor;
}

/// One enumeration the way the program does it: a fresh monitor, not started, so every call probes.
DeviceList probe()
{
    GstPtr<GstDeviceMonitor> monitor = GstPtr<GstDeviceMonitor>::adopt(newMonitor());
    return demoDevicesFrom(gst_device_monitor_get_devices(monitor.get()));
}

// A missing field or a non-array gives a single marker entry, and each non-string element becomes
// "<?>". A mismatch therefore shows up readably in QCOMPARE instead of as a crash.
QStringList stringArray(const GstStructure* s, const char* field)
{
    QStringList result;
    const GValue* array = gst_structure_get_value(s, field);
    if (!array || !GST_VALUE_HOLDS_ARRAY(array))
        return {QStringLiteral("<not an array>")};
    for (guint i = 0; i < gst_value_array_get_size(array); ++i) {
        const GValue* v = gst_value_array_get_value(array, i);
        result << (G_VALUE_HOLDS_STRING(v) ? QString::fromUtf8(g_value_get_string(v))
                                           : QStringLiteral("<?>"));
    }
    return result;
}

// Gives an empty list when the field is missing or any element is not a boolean, so the comparison
// fails against any non-empty expectation.
QList<bool> boolArray(const GstStructure* s, const char* field)
{
    QList<bool> result;
    const GValue* array = gst_structure_get_value(s, field);
    if (!array || !GST_VALUE_HOLDS_ARRAY(array))
        return result;
    for (guint i = 0; i < gst_value_array_get_size(array); ++i) {
        const GValue* v = gst_value_array_get_value(array, i);
        if (!G_VALUE_HOLDS_BOOLEAN(v))
            return {};
        result << bool(g_value_get_boolean(v));
    }
    return result;
}

// True when some structure has the media name, width and height as plain ints equal to the ones
// given, and a framerate of exactly 30/1. A ranged width makes gst_structure_get_int fail, so
// ranged caps never match. Example: "video/x-raw 640x480@30" matches (640, 480); "1280x720@10"
// does not match (1280, 720).
bool capsHave(GstCaps* caps, const char* media, int width, int height)
{
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        int w = 0, h = 0, num = 0, den = 0;
        if (gst_structure_has_name(s, media) && gst_structure_get_int(s, "width", &w) &&
            gst_structure_get_int(s, "height", &h) &&
            gst_structure_get_fraction(s, "framerate", &num, &den) && w == width && h == height &&
            num == 30 && den == 1)
            return true;
    }
    return false;
}

/// "<device element> ! <convert> ! appsink" around the element a demo device creates.
struct LivePipeline {
    GstPtr<GstElement> pipeline;
    // Borrowed; the pipeline's bin owns the appsink.
    GstElement* sink = nullptr;
    GstPtr<GstBus> bus;

    // `caps`: what the element after the source (a capsfilter then) asks for.
    LivePipeline(GstElement* source, const char* convert, const char* caps = nullptr)
    {
        pipeline = GstPtr<GstElement>::adopt(gst_pipeline_new("demo-test"));
        GstElement* conv = gst_element_factory_make(convert, nullptr);
        if (caps) {
            // The filter's caps property keeps its own reference, so the local handle can release
            // it at the end of this block.
            CapsPtr wanted = CapsPtr::adopt(gst_caps_from_string(caps));
            g_object_set(conv, "caps", wanted.get(), nullptr);
        }
        sink = gst_element_factory_make("appsink", "sink");
        // sync=false hands samples over as soon as they arrive, so any pacing seen by a test comes
        // from the source, not from the sink's clock. max-buffers bounds the queue of samples not
        // yet pulled.
        g_object_set(sink, "max-buffers", 200u, "sync", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline.get()), source, conv, sink, nullptr);
        // Kept for play(), so a failed link shows as a failed start rather than a stall in pull().
        linked = gst_element_link_many(source, conv, sink, nullptr);
        bus = GstPtr<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
    }
    // Sets NULL before the pipeline handle releases it, as elements must be in NULL state when
    // they are finalized.
    ~LivePipeline() { gst_element_set_state(pipeline.get(), GST_STATE_NULL); }

    // Anything but FAILURE counts as started; a live source typically returns NO_PREROLL or ASYNC
    // here.
    bool play()
    {
        return linked &&
               gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    // Empty on timeout, end of stream or error; the tests check for that with QVERIFY.
    SamplePtr pull()
    {
        return SamplePtr::adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND));
    }
    // Skips every message that is not an ERROR and returns empty after kBusTimeout.
    MessagePtr waitError()
    {
        return MessagePtr::adopt(
            gst_bus_timed_pop_filtered(bus.get(), kBusTimeout, GST_MESSAGE_ERROR));
    }

    // Default-initialized before the constructor body runs, then set from the link result.
    bool linked = false;
};

// Passes a missing device on as null, so QVERIFY(source) catches both a missing device and a
// failed creation. The element comes back floating, for LivePipeline's bin to take.
GstElement* createElement(GstDevice* device)
{
    return device ? gst_device_create_element(device, nullptr) : nullptr;
}

} // namespace

class TestDemoDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        const GstPtr<GstPlugin> plugin =
            GstPtr<GstPlugin>::adopt(gst_registry_find_plugin(gst_registry_get(), "vidorrademo"));
        QVERIFY2(plugin,
                 "vidorrademo not found; is GST_PLUGIN_PATH set to the build's gst-plugins?");
        // The temporary directory holds the unplug files of the tests below.
        QVERIFY(m_dir.isValid());
        // Only the demo devices matter here. PipeWire's provider probing without a server can
        // hang for good (the program leaves it out then too), so it is not asked at all.
        const GstPtr<GstDeviceProviderFactory> pipewire = GstPtr<GstDeviceProviderFactory>::adopt(
            gst_device_provider_factory_find("pipewiredeviceprovider"));
        // Only when the PipeWire provider is installed at all. Rank NONE is below what the monitor
        // picks providers from.
        if (pipewire)
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(pipewire.get()), GST_RANK_NONE);
    }

    // Cleared both before and after each function, so the "unset" row really starts without the
    // variables and nothing leaks between rows.
    void init() { clearEnv(); }
    void cleanup() { clearEnv(); }

    void listsDevicesChosenByEnvironment_data()
    {
        QTest::addColumn<QByteArray>("env");
        // false leaves the variable unset, which keeps "unset" distinct from "empty".
        QTest::addColumn<bool>("set");
        QTest::addColumn<QStringList>("cameras");
        QTest::addColumn<QStringList>("microphones");
        const QStringList cam{kCamera}, mic{kMicrophone}, none;
        // Unset, empty and "default" all give the default pair: one camera and one microphone.
        QTest::newRow("unset") << QByteArray() << false << cam << mic;
        QTest::newRow("empty") << QByteArray("") << true << cam << mic;
        QTest::newRow("default") << QByteArray("default") << true << cam << mic;
        QTest::newRow("none") << QByteArray("none") << true << none << none;
        QTest::newRow("camera") << QByteArray("camera") << true << cam << none;
        QTest::newRow("microphone") << QByteArray("microphone") << true << none << mic;
        QTest::newRow("two cameras")
            << QByteArray("camera,camera2") << true << QStringList{kCamera, kCamera2} << none;
        // Spaces around the tokens are ignored.
        QTest::newRow("all") << QByteArray(" camera , camera2,microphone") << true
                             << QStringList{kCamera, kCamera2} << mic;
        QTest::newRow("compressed cameras") << QByteArray("mjpegcamera,mixedcamera") << true
                                            << QStringList{kMjpegCamera, kMixedCamera} << none;
        QTest::newRow("cameras describing sizes loosely")
            << QByteArray("rangedcamera,sizelesscamera,virtualcamera") << true
            << QStringList{"Vidorra Demo Ranged Camera", "Vidorra Demo Sizeless Camera",
                           "Vidorra Demo Virtual Camera"}
            << none;
        // The twin is another camera of the first camera's model: the same name.
        QTest::newRow("a camera and its twin")
            << QByteArray("twincamera,camera") << true << QStringList{kCamera, kCamera} << none;
    }
    // Checks the names per class, the total count (so no extra device of another class slips in),
    // and the exact class string of each device.
    void listsDevicesChosenByEnvironment()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, set);
        QFETCH(QStringList, cameras);
        QFETCH(QStringList, microphones);
        // Needed because init() cleared it; for the "unset" row it stays unset.
        if (set)
            qputenv("VIDORRA_DEMO_DEVICES", env);

        const DeviceList listed = probe();
        QCOMPARE(listed.names("Video/Source"), cameras);
        QCOMPARE(listed.names("Audio/Source"), microphones);
        // Catches any listed device that falls in neither class.
        QCOMPARE(listed.devices.size(), cameras.size() + microphones.size());
        for (const auto& device : listed.devices) {
            const QString name = displayName(device.get());
            const QString expectedClass =
                name == QLatin1String(kMicrophone) ? "Audio/Source" : "Video/Source";
            QCOMPARE(takeString(gst_device_get_device_class(device.get())), expectedClass);
        }
    }

    // Each probe creates a fresh monitor. Changing the variable between probes must change what is
    // listed, with no caching between them.
    void everyProbeRereadsTheEnvironment()
    {
        qputenv("VIDORRA_DEMO_DEVICES", "camera");
        QCOMPARE(probe().names("Video/Source"), QStringList{kCamera});
        QVERIFY(probe().names("Audio/Source").isEmpty());

        qputenv("VIDORRA_DEMO_DEVICES", "camera,camera2,microphone");
        const DeviceList second = probe();
        QCOMPARE(second.names("Video/Source"), (QStringList{kCamera, kCamera2}));
        QCOMPARE(second.names("Audio/Source"), QStringList{kMicrophone});

        qputenv("VIDORRA_DEMO_DEVICES", "none");
        QVERIFY(probe().devices.isEmpty());

        // The same monitor object, not started, probes again on every call too.
        GstPtr<GstDeviceMonitor> monitor = GstPtr<GstDeviceMonitor>::adopt(newMonitor());
        qputenv("VIDORRA_DEMO_DEVICES", "microphone");
        // Pass the list straight in: demoDevicesFrom frees it.
        QCOMPARE(demoDevicesFrom(gst_device_monitor_get_devices(monitor.get())).devices.size(), 1);
        qunsetenv("VIDORRA_DEMO_DEVICES");
        // Unset means the default pair, so two devices again.
        QCOMPARE(demoDevicesFrom(gst_device_monitor_get_devices(monitor.get())).devices.size(), 2);
    }

    // A started monitor reacts to changes without being asked anew. The variable and the unplug
    // file are both picked up while it runs.
    void startedMonitorFollowsEnvironment()
    {
        GstPtr<GstDeviceMonitor> monitor = GstPtr<GstDeviceMonitor>::adopt(newMonitor());
        QVERIFY(gst_device_monitor_start(monitor.get()));
        auto current = [&] {
            return demoDevicesFrom(gst_device_monitor_get_devices(monitor.get()));
        };
        // The variable is unset after init(), so the default pair is listed.
        QCOMPARE(current().devices.size(), 2);

        // Picked up from the default main context, which the Qt event loop runs.
        qputenv("VIDORRA_DEMO_DEVICES", "camera,camera2");
        // QTRY polls and spins the event loop between tries, which gives the monitor's
        // main-context work a chance to run.
        QTRY_COMPARE_WITH_TIMEOUT(current().names("Video/Source"), (QStringList{kCamera, kCamera2}),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(current().names("Audio/Source").isEmpty(), 5000);

        // While this file exists the demo devices count as unplugged. The path is given to the
        // plugin through VIDORRA_DEMO_UNPLUG_FILE.
        const QString unplug = m_dir.filePath(QStringLiteral("unplug-started"));
        qputenv("VIDORRA_DEMO_UNPLUG_FILE", QFile::encodeName(unplug));
        QVERIFY(touch(unplug));
        // With the file present, even the two cameras chosen above vanish from the started
        // monitor.
        QTRY_VERIFY_WITH_TIMEOUT(current().devices.isEmpty(), 5000);
        QVERIFY(QFile::remove(unplug));
        // Two again once the file is gone: the cameras chosen by the variable come back.
        QTRY_COMPARE_WITH_TIMEOUT(current().devices.size(), 2, 5000);

        gst_device_monitor_stop(monitor.get());
    }

    void cameraCaps()
    {
        qputenv("VIDORRA_DEMO_DEVICES", "camera,camera2");
        const DeviceList listed = probe();
        for (const char* name : {kCamera, kCamera2}) {
            GstDevice* camera = listed.find(QString::fromUtf8(name));
            QVERIFY2(camera, name);
            CapsPtr caps = CapsPtr::adopt(gst_device_get_caps(camera));
            QVERIFY(caps);
            QVERIFY(capsHave(caps.get(), "video/x-raw", 640, 480));
            QVERIFY(capsHave(caps.get(), "video/x-raw", 1280, 720));
            QVERIFY(capsHave(caps.get(), "video/x-raw", 320, 240));
            // 640x480 is listed first: it is the default choice.
            int width = 0;
            QVERIFY(gst_structure_get_int(gst_caps_get_structure(caps.get(), 0), "width", &width));
            QCOMPARE(width, 640);
            // Every single structure is fixed, with no ranges or lists, unlike the loosely
            // described cameras.
            for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i)
                QVERIFY(gst_caps_is_fixed(CapsPtr::adopt(gst_caps_copy_nth(caps.get(), i)).get()));
        }
    }

    // Each camera's formats, in the order a driver lists them.
    void cameraFormatsInOrder_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("formats");
        // Entries are "media WxH@fps", built the same way as in the method below.
        QTest::newRow("raw") << QByteArray("camera") << QString(kCamera)
                             << QStringList{"video/x-raw 640x480@30", "video/x-raw 1280x720@30",
                                            "video/x-raw 320x240@30"};
        QTest::newRow("mjpeg only")
            << QByteArray("mjpegcamera") << QString(kMjpegCamera)
            << QStringList{"image/jpeg 640x480@30", "image/jpeg 1280x720@30",
                           "image/jpeg 320x240@30"};
        // The raw 720p format runs at only 10 fps and is listed before the MJPEG ones.
        QTest::newRow("slow raw beside mjpeg")
            << QByteArray("mixedcamera") << QString(kMixedCamera)
            << QStringList{"video/x-raw 1280x720@10", "video/x-raw 640x480@30",
                           "video/x-raw 320x240@30", "image/jpeg 1280x720@30",
                           "image/jpeg 640x480@30"};
        QTest::newRow("720p first")
            << QByteArray("hdcamera") << QStringLiteral("Vidorra Demo HD Camera")
            << QStringList{"video/x-raw 1280x720@30", "video/x-raw 640x480@30",
                           "video/x-raw 320x240@30"};
        QTest::newRow("Full HD MJPEG first")
            << QByteArray("fullhdcamera") << QStringLiteral("Vidorra Demo Full HD Camera")
            << QStringList{"image/jpeg 1920x1080@30", "image/jpeg 1280x720@30",
                           "image/jpeg 640x480@30"};
    }
    // Compares the structures in listing order, without sorting, because the first format is the
    // default choice.
    void cameraFormatsInOrder()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, name);
        QFETCH(QStringList, formats);
        qputenv("VIDORRA_DEMO_DEVICES", token);
        const DeviceList devices = probe();
        GstDevice* camera = devices.find(name);
        QVERIFY(camera);
        CapsPtr caps = CapsPtr::adopt(gst_device_get_caps(camera));
        QStringList listed;
        for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
            const GstStructure* s = gst_caps_get_structure(caps.get(), i);
            // den starts at 1 so a structure without a framerate divides by 1 and shows @0 instead
            // of dividing by zero. Integer division: 30/1 gives "@30".
            int w = 0, h = 0, num = 0, den = 1;
            gst_structure_get_int(s, "width", &w);
            gst_structure_get_int(s, "height", &h);
            gst_structure_get_fraction(s, "framerate", &num, &den);
            listed << QStringLiteral("%1 %2x%3@%4")
                          .arg(QString::fromUtf8(gst_structure_get_name(s)))
                          .arg(w)
                          .arg(h)
                          .arg(num / den);
        }
        QCOMPARE(listed, formats);
    }

    // The camera element delivers what is asked of it, compressed or raw, at that format's
    // rate: the frame times step by 1/fps.
    void cameraDeliversWhatIsAskedFor_data()
    {
        // media, size and fps are what the first negotiated sample must show.
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("caps");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        // With ANY the camera falls back on its first listed format: JPEG 640x480 at 30.
        QTest::newRow("mjpeg camera, anything")
            << QByteArray("mjpegcamera") << QString(kMjpegCamera) << QByteArray("ANY")
            << "image/jpeg" << QSize(640, 480) << 30;
        // The mixed camera's first format is raw 720p at 10 fps, so that is what ANY yields.
        QTest::newRow("mixed camera, anything")
            << QByteArray("mixedcamera") << QString(kMixedCamera) << QByteArray("ANY")
            << "video/x-raw" << QSize(1280, 720) << 10;
        QTest::newRow("mixed camera, 720p JPEG")
            << QByteArray("mixedcamera") << QString(kMixedCamera)
            << QByteArray("image/jpeg,width=1280,height=720") << "image/jpeg" << QSize(1280, 720)
            << 30;
        QTest::newRow("mixed camera, raw VGA") << QByteArray("mixedcamera") << QString(kMixedCamera)
                                               << QByteArray("video/x-raw,width=640,height=480")
                                               << "video/x-raw" << QSize(640, 480) << 30;
        // The Full HD camera lists 1080p JPEG first, so ANY gets 1080p.
        QTest::newRow("Full HD camera, anything")
            << QByteArray("fullhdcamera") << QStringLiteral("Vidorra Demo Full HD Camera")
            << QByteArray("ANY") << "image/jpeg" << QSize(1920, 1080) << 30;
        QTest::newRow("Full HD camera, 720p")
            << QByteArray("fullhdcamera") << QStringLiteral("Vidorra Demo Full HD Camera")
            << QByteArray("image/jpeg,width=1280,height=720") << "image/jpeg" << QSize(1280, 720)
            << 30;
    }

    // The Full HD camera sends pictures it compressed once, in a loop: still one whole,
    // decodable picture per frame, and no faster than the clock goes.
    void fullHdCameraKeepsToTheClock()
    {
        // Decoding every frame proves that each one is a complete JPEG. Timing the pulls shows
        // that the appsink, which does not sync, is not flooded.
        qputenv("VIDORRA_DEMO_DEVICES", "fullhdcamera");
        GstElement* source =
            createElement(probe().find(QStringLiteral("Vidorra Demo Full HD Camera")));
        QVERIFY(source);
        // jpegdec outputs raw video, so the sample caps checked below are raw 1920x1080 at 30.
        LivePipeline live(source, "jpegdec");
        QVERIFY(live.play());
        // Pulled before the timer starts, so the preparation time of the first picture does not
        // count.
        QVERIFY(live.pull()); // the first picture waits for the loop to be compressed
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 45; ++i) {
            SamplePtr sample = live.pull();
            QVERIFY2(sample, qPrintable(QStringLiteral("no frame %1").arg(i)));
            QVERIFY(capsHave(gst_sample_get_caps(sample.get()), "video/x-raw", 1920, 1080));
        }
        // 45 frames at 30 fps: 1.5 s, the loop of 30 gone round once.
        QVERIFY2(clock.elapsed() > 1300, qPrintable(QString::number(clock.elapsed())));
    }
    // Four samples per row: each one checks the media and size; from the second on, the PTS step
    // is checked against the expected rate.
    void cameraDeliversWhatIsAskedFor()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, name);
        QFETCH(QByteArray, caps);
        QFETCH(QString, media);
        QFETCH(QSize, size);
        QFETCH(int, fps);
        qputenv("VIDORRA_DEMO_DEVICES", token);
        GstElement* source = createElement(probe().find(name));
        QVERIFY(source);
        // The capsfilter forces the row's request; "ANY" leaves the choice to the camera.
        LivePipeline live(source, "capsfilter", caps.constData());
        QVERIFY(live.play());
        // No previous time yet, so the first sample skips the step check.
        GstClockTime previous = GST_CLOCK_TIME_NONE;
        for (int i = 0; i < 4; ++i) {
            SamplePtr sample = live.pull();
            QVERIFY2(sample, qPrintable(QStringLiteral("no frame %1").arg(i)));
            const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
            int w = 0, h = 0;
            QCOMPARE(QString::fromUtf8(gst_structure_get_name(s)), media);
            QVERIFY(gst_structure_get_int(s, "width", &w) &&
                    gst_structure_get_int(s, "height", &h));
            QCOMPARE(QSize(w, h), size);
            const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample.get()));
            // within a nanosecond: the times are rounded
            if (GST_CLOCK_TIME_IS_VALID(previous))
                QVERIFY2(std::abs(qint64(pts - previous) - qint64(GST_SECOND / fps)) <= 1,
                         qPrintable(QString::number(pts - previous)));
            previous = pts;
        }
    }

    // What other providers say of the same hardware, so a device can be offered twice.
    void identityProperties_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QByteArray>("property");
        QTest::newRow("microphone's node name") << QByteArray("VIDORRA_DEMO_NODE_NAME")
                                                << QString(kMicrophone) << QByteArray("node.name");
        QTest::newRow("camera's device path") << QByteArray("VIDORRA_DEMO_V4L2_PATH")
                                              << QString(kCamera2) << QByteArray("api.v4l2.path");
    }
    void identityProperties()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, device);
        QFETCH(QByteArray, property);
        qputenv("VIDORRA_DEMO_DEVICES", "camera2,microphone");
        {
            const DeviceList devices = probe();
            StructurePtr props =
                StructurePtr::adopt(gst_device_get_properties(devices.find(device)));
            // Without the variable the property is absent, not just empty.
            QVERIFY(!gst_structure_has_field(props.get(), property.constData()));
        }
        // The value is only compared back; its content has no meaning here.
        qputenv(variable.constData(), "same-thing");
        const DeviceList devices = probe();
        StructurePtr props = StructurePtr::adopt(gst_device_get_properties(devices.find(device)));
        QCOMPARE(QString::fromUtf8(gst_structure_get_string(props.get(), property.constData())),
                 QStringLiteral("same-thing"));
    }

    // Relies on the defaults: init() left VIDORRA_DEMO_DEVICES unset, so the microphone is listed.
    void microphoneCaps()
    {
        const auto mic = probe().get(kMicrophone);
        QVERIFY(mic);
        CapsPtr caps = CapsPtr::adopt(gst_device_get_caps(mic.get()));
        // Two structures, both S16LE at 48000 Hz: stereo first, then mono.
        QCOMPARE(gst_caps_get_size(caps.get()), 2u);
        for (guint i = 0; i < 2; ++i) {
            const GstStructure* s = gst_caps_get_structure(caps.get(), i);
            int rate = 0, channels = 0;
            QVERIFY(gst_structure_has_name(s, "audio/x-raw"));
            QCOMPARE(QString::fromUtf8(gst_structure_get_string(s, "format")),
                     QStringLiteral("S16LE"));
            QVERIFY(gst_structure_get_int(s, "rate", &rate));
            QVERIFY(gst_structure_get_int(s, "channels", &channels));
            QCOMPARE(rate, 48000);
            QCOMPARE(channels, i == 0 ? 2 : 1);
        }
    }

    // Every demo device names the vidorra-demo API. Only the microphone carries the input-line
    // fields, and both of them.
    void everyDeviceNamesItsApi()
    {
        qputenv("VIDORRA_DEMO_DEVICES", "camera,camera2,microphone");
        const DeviceList listed = probe();
        QCOMPARE(listed.devices.size(), 3);
        for (const auto& device : listed.devices) {
            StructurePtr props = StructurePtr::adopt(gst_device_get_properties(device.get()));
            QVERIFY(props);
            QCOMPARE(QString::fromUtf8(gst_structure_get_string(props.get(), "device.api")),
                     QStringLiteral("vidorra-demo"));
            const bool isMic = displayName(device.get()) == QLatin1String(kMicrophone);
            QCOMPARE(gst_structure_has_field(props.get(), "input-line-names"), isMic);
            QCOMPARE(gst_structure_has_field(props.get(), "input-line-enabled"), isMic);
        }
    }

    void microphoneInputLines_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<bool>>("enabled");
        // Line names used in the rows; each name is compared exactly as given.
        const QString mic = QStringLiteral("麦克风"), line = QStringLiteral("线路输入"),
                      mix = QStringLiteral("立体声混音");
        // With VIDORRA_DEMO_LINES unset there are two lines, and only the first is enabled.
        QTest::newRow("default") << QByteArray() << false << QStringList{mic, line}
                                 << QList<bool>{true, false};
        // The value is a comma-separated list of name:flag pairs, where 1 means enabled and 0
        // disabled.
        QTest::newRow("all disabled") << QByteArray("麦克风:0,线路输入:0") << true
                                      << QStringList{mic, line} << QList<bool>{false, false};
        QTest::newRow("three lines")
            << QByteArray("麦克风:1,线路输入:1,立体声混音:0") << true << QStringList{mic, line, mix}
            << QList<bool>{true, true, false};
        // A name without a flag counts as enabled.
        QTest::newRow("single, no flag")
            << QByteArray("Line 1") << true << QStringList{"Line 1"} << QList<bool>{true};
    }
    void microphoneInputLines()
    {
        QFETCH(QByteArray, env);
        QFETCH(bool, set);
        QFETCH(QStringList, names);
        QFETCH(QList<bool>, enabled);
        if (set)
            qputenv("VIDORRA_DEMO_LINES", env);

        const auto mic = probe().get(kMicrophone);
        QVERIFY(mic);
        StructurePtr props = StructurePtr::adopt(gst_device_get_properties(mic.get()));
        QVERIFY(props);
        QCOMPARE(stringArray(props.get(), "input-line-names"), names);
        QCOMPARE(boolArray(props.get(), "input-line-enabled"), enabled);
    }

    void cameraProducesThirtyFramesPerSecond_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("camera") << QString(kCamera);
        QTest::newRow("camera2") << QString(kCamera2);
    }
    // Each camera's element knows its own display name and delivers 31 frames with rising
    // timestamps that span about one second.
    void cameraProducesThirtyFramesPerSecond()
    {
        QFETCH(QString, name);
        qputenv("VIDORRA_DEMO_DEVICES", "camera,camera2");
        GstElement* source = createElement(probe().find(name));
        QVERIFY(source);
        gchar* deviceName = nullptr;
        // The element reports its device name as an owned string, freed by takeString.
        g_object_get(source, "device-name", &deviceName, nullptr);
        QCOMPARE(takeString(deviceName), name);

        // videoconvert imposes no size, so the camera picks its default format.
        LivePipeline live(source, "videoconvert");
        QVERIFY(live.play());
        GstClockTime first = GST_CLOCK_TIME_NONE, previous = GST_CLOCK_TIME_NONE;
        // The loop runs from 0 to 30 inclusive: 31 samples give 30 intervals.
        for (int i = 0; i <= 30; ++i) {
            SamplePtr sample = live.pull();
            QVERIFY2(sample, qPrintable(QStringLiteral("no frame %1").arg(i)));
            GstBuffer* buffer = gst_sample_get_buffer(sample.get());
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            QVERIFY(GST_CLOCK_TIME_IS_VALID(pts));
            if (i == 0) {
                first = pts;
                // Nothing downstream asks for a size: the default 640x480@30 is negotiated.
                const GstStructure* s =
                    gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
                int w = 0, h = 0, num = 0, den = 0;
                QVERIFY(gst_structure_get_int(s, "width", &w) &&
                        gst_structure_get_int(s, "height", &h));
                QVERIFY(gst_structure_get_fraction(s, "framerate", &num, &den));
                QCOMPARE(QSize(w, h), QSize(640, 480));
                // Scaled by 1000 so a non-integer rate would not round to 30. 30/1 gives 30000,
                // while 30000/1001 would give 29970.
                QCOMPARE(num * 1000 / den, 30000);
            } else {
                QVERIFY(pts > previous);
            }
            previous = pts;
        }
        // Measured on PTS, not the wall clock: 30 intervals at 30 fps make 1 s, and 50 ms either
        // way is accepted.
        const GstClockTimeDiff span = GST_CLOCK_DIFF(first, previous);
        QVERIFY2(span > 950 * GST_MSECOND && span < 1050 * GST_MSECOND,
                 qPrintable(QStringLiteral("30 frames span %1 ms").arg(span / GST_MSECOND)));
    }

    // With the variable unset the default camera is listed. The request is set on the appsink
    // through the pass-through identity element, after linking but before playing.
    void cameraNegotiatesRequestedSize()
    {
        // The temporary list keeps the device alive until createElement returns.
        GstElement* source = createElement(probe().find(kCamera));
        QVERIFY(source);
        LivePipeline live(source, "identity");
        CapsPtr want = CapsPtr::adopt(gst_caps_from_string("video/x-raw,width=1280,height=720"));
        // The caps are set after construction but before play(), so they are in place when the
        // formats are negotiated.
        g_object_set(live.sink, "caps", want.get(), nullptr);
        QVERIFY(live.play());
        SamplePtr sample = live.pull();
        QVERIFY(sample);
        QVERIFY(capsHave(gst_sample_get_caps(sample.get()), "video/x-raw", 1280, 720));
    }

    // Pulls until the buffers cover half a second by PTS plus duration. It checks the format on
    // the first sample and looks for a quiet but audible peak.
    void microphoneProducesTone()
    {
        GstElement* source = createElement(probe().find(kMicrophone));
        QVERIFY(source);
        LivePipeline live(source, "audioconvert");
        QVERIFY(live.play());
        GstClockTime first = GST_CLOCK_TIME_NONE, end = 0;
        bool heard = false;
        // end is 0 until the first sample, which forces at least one pull.
        while (end == 0 || GST_CLOCK_DIFF(first, end) < GST_SECOND / 2) {
            SamplePtr sample = live.pull();
            QVERIFY(sample);
            GstBuffer* buffer = gst_sample_get_buffer(sample.get());
            if (!GST_CLOCK_TIME_IS_VALID(first)) {
                first = GST_BUFFER_PTS(buffer);
                const GstStructure* s =
                    gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
                int rate = 0, channels = 0;
                QVERIFY(gst_structure_get_int(s, "rate", &rate) &&
                        gst_structure_get_int(s, "channels", &channels));
                QCOMPARE(rate, 48000);
                QCOMPARE(channels, 2);
                QCOMPARE(QString::fromUtf8(gst_structure_get_string(s, "format")),
                         QStringLiteral("S16LE"));
            }
            // The next loop test compares this end with the first PTS.
            end = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
            GstMapInfo map;
            QVERIFY(gst_buffer_map(buffer, &map, GST_MAP_READ));
            const auto* samples = reinterpret_cast<const gint16*>(map.data);
            int peak = 0;
            // S16 samples take 2 bytes each, so map.size / 2 is the number of samples. Both
            // channels are interleaved and all of them go into the peak.
            for (gsize i = 0; i < map.size / 2; ++i)
                peak = std::max(peak, std::abs(int(samples[i])));
            gst_buffer_unmap(buffer, &map);
            // Heard once any buffer peaks between 100 and 16000, e.g. a peak of 8000 counts, while
            // 20000 would be too loud.
            heard = heard || (peak > 100 && peak < 16000); // audible but quiet
        }
        QVERIFY(heard);
    }

    // Made from the factory without a device, each element still reports a non-empty device name
    // and has a static src pad.
    void elementsCanBeMadeByName()
    {
        // The factories are taken from this loop's list and made one after the other.
        for (const char* factory : {"vidorrademocamsrc", "vidorrademomicsrc"}) {
            // adopting sinks the new element's floating reference
            GstPtr<GstElement> element =
                GstPtr<GstElement>::adopt(gst_element_factory_make(factory, nullptr));
            QVERIFY2(element, factory);
            gchar* name = nullptr;
            g_object_get(element.get(), "device-name", &name, nullptr);
            QVERIFY(!takeString(name).isEmpty());
            GstPtr<GstPad> pad =
                GstPtr<GstPad>::adopt(gst_element_get_static_pad(element.get(), "src"));
            QVERIFY(pad);
        }
    }

    // alreadyUnplugged creates the unplug file before play(), so the stream fails at its start
    // instead of midway.
    void unplugFailsTheStream_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("alreadyUnplugged");
        QTest::newRow("camera") << QString(kCamera) << false;
        QTest::newRow("microphone") << QString(kMicrophone) << false;
        QTest::newRow("camera, file already there") << QString(kCamera) << true;
    }
    void unplugFailsTheStream()
    {
        QFETCH(QString, name);
        QFETCH(bool, alreadyUnplugged);
        // One file per row, named by the data tag, so the rows do not share state.
        const QString unplug =
            m_dir.filePath(QStringLiteral("unplug-%1").arg(QTest::currentDataTag()));
        // Removes a file possibly left over from an earlier run, so the row starts plugged in.
        QFile::remove(unplug);
        qputenv("VIDORRA_DEMO_UNPLUG_FILE", QFile::encodeName(unplug));

        GstElement* source = createElement(probe().find(name));
        QVERIFY(source);
        LivePipeline live(source,
                          name == QLatin1String(kMicrophone) ? "audioconvert" : "videoconvert");
        if (alreadyUnplugged)
            QVERIFY(touch(unplug));
        QVERIFY(live.play());
        if (!alreadyUnplugged) {
            // Five frames first prove that the stream ran before the unplug.
            for (int i = 0; i < 5; ++i)
                QVERIFY(live.pull());
            QVERIFY(touch(unplug));
        }

        MessagePtr error = live.waitError();
        QVERIFY2(error, "no ERROR on the bus after unplugging");
        GError* gerror = nullptr;
        gst_message_parse_error(error.get(), &gerror, nullptr);
        // The error is a resource read error with a fixed message, so the program can tell an
        // unplug apart from other failures.
        QCOMPARE(gerror->domain, GST_RESOURCE_ERROR);
        QCOMPARE(gerror->code, int(GST_RESOURCE_ERROR_READ));
        const QString message = QString::fromUtf8(gerror->message);
        g_error_free(gerror);
        QCOMPARE(message, QStringLiteral("device disconnected"));
        // The source element posts the error itself, not the pipeline or the converter.
        QCOMPARE(GST_MESSAGE_SRC(error.get()), GST_OBJECT(source));

        // Unplugged cameras are no longer listed; the microphone still is.
        const DeviceList listed = probe();
        // Cameras drop out of the listing while the file exists, but the microphone stays listed.
        QVERIFY(listed.names("Video/Source").isEmpty());
        QCOMPARE(listed.names("Audio/Source"), QStringList{kMicrophone});
        QVERIFY(QFile::remove(unplug));
        // With the file gone the default camera is listed again.
        QCOMPARE(probe().names("Video/Source"), QStringList{kCamera});
    }

private:
    // Every variable the tests set. Unsetting all of them returns the plugin to its defaults.
    static void clearEnv()
    {
        qunsetenv("VIDORRA_DEMO_DEVICES");
        qunsetenv("VIDORRA_DEMO_LINES");
        qunsetenv("VIDORRA_DEMO_UNPLUG_FILE");
        qunsetenv("VIDORRA_DEMO_NODE_NAME");
        qunsetenv("VIDORRA_DEMO_V4L2_PATH");
    }
    // Opening for writing creates the file, or truncates an existing one; it is closed when the
    // QFile is destroyed.
    static bool touch(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

// No GUI application is created. QTRY still runs the event loop, which started monitors depend on.
QTEST_GUILESS_MAIN(TestDemoDevices)
#include "tst_demo_devices.moc"
