// The demo cameras that describe their formats loosely, as some real ones do: sizes as ranges
// beyond what they deliver, no size at all, a virtual camera that lists every size; and the
// twin, a second camera of one model. What each lists, what its open element offers, and
// what it delivers when asked. Runs with GST_PLUGIN_PATH pointing at the built plugin.

#include "core/media/gst/GstHandle.h"

#include <QScopeGuard>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace
{

// Display names that probe() matches exactly; each row pairs one with the VIDORRA_DEMO_DEVICES
// token that makes the demo provider list that camera.
constexpr const char* kRanged = "Vidorra Demo Ranged Camera";
constexpr const char* kSizeless = "Vidorra Demo Sizeless Camera";
constexpr const char* kVirtual = "Vidorra Demo Virtual Camera";

// Each handle is built with adopt(), taking over the reference the GStreamer call returned.
template <typename T> using GstPtr = GstHandle<T>;
using CapsPtr = GstHandle<GstCaps>;
using StructurePtr = GstHandle<GstStructure>;

// Takes ownership of a GLib-allocated string, copies it into a QString and frees it. A null
// pointer gives a null QString, and g_free ignores null.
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

// The cameras the demo provider lists now (a fresh probe: the provider is not started here).
QList<GstPtr<GstDevice>> cameras()
{
    // Asks the demo provider directly, not through a monitor. When the factory is not in the
    // registry the handle is empty and the list comes back empty, which the tests then report as a
    // missing device.
    GstPtr<GstDeviceProvider> provider = GstPtr<GstDeviceProvider>::adopt(
        gst_device_provider_factory_get_by_name("vidorrademodeviceprovider"));
    QList<GstPtr<GstDevice>> out;
    // The returned list holds one reference per device. Each reference is adopted by a handle, so
    // devices that are not video sources are released when their handle goes out of scope.
    GList* devices = provider ? gst_device_provider_get_devices(provider.get()) : nullptr;
    for (GList* it = devices; it; it = it->next) {
        auto device = GstPtr<GstDevice>::adopt(GST_DEVICE(it->data));
        if (gst_device_has_classes(device.get(), "Video/Source"))
            out << device;
    }
    // Only the list nodes are freed here; the device references now belong to the handles.
    g_list_free(devices);
    return out;
}

// Returns the first camera whose display name matches, or an empty handle when none does. For two
// cameras of one model, this is the one listed first.
GstPtr<GstDevice> probe(const QString& name)
{
    for (const auto& device : cameras())
        if (displayName(device.get()) == name)
            return device;
    return {};
}

} // namespace

class TestDemoCameras : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fails early with a hint about GST_PLUGIN_PATH, so a wrong environment does not show up as
    // every device missing.
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY2(
            GstPtr<GstPlugin>::adopt(gst_registry_find_plugin(gst_registry_get(), "vidorrademo")),
            "vidorrademo not found; is GST_PLUGIN_PATH set to the build's gst-plugins?");
    }
    // Clears the token after each row so the next row, or another test, does not see a stale
    // device choice.
    void cleanup() { qunsetenv("VIDORRA_DEMO_DEVICES"); }

    // Cameras that describe their formats loosely: what the device lists, what the open
    // element's pad answers, and what it really delivers when asked.
    void camerasDescribingSizesLoosely_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("name");
        // Compared with gst_caps_is_equal, so both the order and the form of the structures must
        // match, not only the set of formats they allow.
        QTest::addColumn<QString>("listed");  // gst_device_get_caps
        QTest::addColumn<QString>("offered"); // the pad's caps query at READY
        // The full int range 1..65535 for both sides, with 1 to 60 frames per second.
        const QString ranges = "image/jpeg, width=(int)[ 1, 65535 ], height=(int)[ 1, 65535 ], "
                               "framerate=(fraction)[ 1/1, 60/1 ]";
        const QString rawRanges = "video/x-raw, format=(string)YUY2, width=(int)[ 1, 65535 ], "
                                  "height=(int)[ 1, 65535 ], framerate=(fraction)[ 1/1, 60/1 ]";
        const QString sizeless = "video/x-raw, format=(string)YUY2, framerate=(fraction)30/1";
        // The device listing shows one fixed 720p format, but the opened element answers with
        // ranges far beyond what it delivers.
        QTest::newRow("ranged: a fixed listing, ranges when open")
            << QByteArray("rangedcamera") << QString(kRanged)
            << "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1" << ranges;
        // No width or height field at all, both in the listing and from the pad.
        QTest::newRow("sizeless") << QByteArray("sizelesscamera") << QString(kSizeless) << sizeless
                                  << sizeless;
        QTest::newRow("virtual: ranges everywhere")
            << QByteArray("virtualcamera") << QString(kVirtual) << rawRanges << rawRanges;
    }
    // Checks the device's caps, then the element's caps at READY. The two can differ, as the
    // ranged row shows.
    void camerasDescribingSizesLoosely()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, name);
        QFETCH(QString, listed);
        QFETCH(QString, offered);
        // Set before probing, because each probe reads the variable anew.
        qputenv("VIDORRA_DEMO_DEVICES", token);
        const auto device = probe(name);
        QVERIFY(device);
        CapsPtr caps = CapsPtr::adopt(gst_device_get_caps(device.get()));
        CapsPtr expected = CapsPtr::adopt(gst_caps_from_string(listed.toUtf8().constData()));
        // On a mismatch the message shows the caps that were actually returned.
        QVERIFY2(gst_caps_is_equal(caps.get(), expected.get()),
                 qPrintable(takeString(gst_caps_to_string(caps.get()))));
        GstPtr<GstElement> element =
            GstPtr<GstElement>::adopt(gst_device_create_element(device.get(), nullptr));
        // READY opens the element without streaming, which is where a pad's caps query reflects
        // the opened device.
        QCOMPARE(gst_element_set_state(element.get(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
        GstPtr<GstPad> pad =
            GstPtr<GstPad>::adopt(gst_element_get_static_pad(element.get(), "src"));
        // A null filter returns everything the pad can produce.
        CapsPtr answered = CapsPtr::adopt(gst_pad_query_caps(pad.get(), nullptr));
        expected = CapsPtr::adopt(gst_caps_from_string(offered.toUtf8().constData()));
        QVERIFY2(gst_caps_is_equal(answered.get(), expected.get()),
                 qPrintable(takeString(gst_caps_to_string(answered.get()))));
        // Back to NULL before the handle drops the element, because GStreamer expects elements to
        // be in NULL state when they are finalized.
        gst_element_set_state(element.get(), GST_STATE_NULL);
    }

    // Asked for a format, each delivers it or stops with "not-negotiated", as a driver does.
    void camerasDeliverWhatTheyCan_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("caps");
        // An empty QSize marks a request that the camera must refuse with an error.
        QTest::addColumn<QSize>("size"); // empty: refused
        // 65535x65535 lies inside the offered range but is not deliverable, so streaming has to
        // fail.
        QTest::newRow("ranged, the top of its range")
            << QByteArray("rangedcamera") << QString(kRanged)
            << QByteArray("image/jpeg,width=65535,height=65535") << QSize();
        QTest::newRow("ranged, its listed size")
            << QByteArray("rangedcamera") << QString(kRanged)
            << QByteArray("image/jpeg,width=1280,height=720,framerate=30/1") << QSize(1280, 720);
        // 1080p is neither the listed size nor refused: the ranged camera delivers it.
        QTest::newRow("ranged, 1080p")
            << QByteArray("rangedcamera") << QString(kRanged)
            << QByteArray("image/jpeg,width=1920,height=1080") << QSize(1920, 1080);
        QTest::newRow("sizeless, 720p")
            << QByteArray("sizelesscamera") << QString(kSizeless)
            << QByteArray("video/x-raw,width=1280,height=720") << QSize(1280, 720);
        QTest::newRow("sizeless, VGA")
            << QByteArray("sizelesscamera") << QString(kSizeless)
            << QByteArray("video/x-raw,width=640,height=480") << QSize(640, 480);
        // The virtual camera offers any size but refuses 720p when it is actually asked for it.
        QTest::newRow("virtual, 720p")
            << QByteArray("virtualcamera") << QString(kVirtual)
            << QByteArray("video/x-raw,width=1280,height=720") << QSize();
        // With ANY nothing is forced, and the virtual camera settles on 640x480.
        QTest::newRow("virtual, left to it") << QByteArray("virtualcamera") << QString(kVirtual)
                                             << QByteArray("ANY") << QSize(640, 480);
    }
    void camerasDeliverWhatTheyCan()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, name);
        QFETCH(QByteArray, caps);
        QFETCH(QSize, size);
        qputenv("VIDORRA_DEMO_DEVICES", token);
        const auto device = probe(name);
        QVERIFY(device);
        // The caps are quoted because they contain commas. The appsink is not synced, so samples
        // are handed over as soon as they arrive.
        const QString launch =
            QStringLiteral("capsfilter caps=\"%1\" ! appsink name=sink sync=false")
                .arg(QString::fromLatin1(caps));
        GstPtr<GstElement> pipeline = GstPtr<GstElement>::adopt(gst_pipeline_new(nullptr));
        // Both elements start with floating references, which gst_bin_add_many takes over.
        GstElement* source = gst_device_create_element(device.get(), nullptr);
        // TRUE ghosts the unlinked sink pad of the capsfilter, so the bin can be linked like a
        // single element.
        GstElement* rest =
            gst_parse_bin_from_description(launch.toUtf8().constData(), TRUE, nullptr);
        QVERIFY(source && rest);
        gst_bin_add_many(GST_BIN(pipeline.get()), source, rest, nullptr);
        QVERIFY(gst_element_link(source, rest));
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        // Returns the pipeline to NULL on every exit path, including early returns from a failed
        // QVERIFY or QCOMPARE.
        auto stop = qScopeGuard([&] { gst_element_set_state(pipeline.get(), GST_STATE_NULL); });
        GstPtr<GstBus> bus = GstPtr<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
        // For a refused format no sample is expected; the error on the bus is the result.
        if (size.isEmpty()) {
            // Refused while streaming starts, as a driver refuses a size it cannot deliver.
            GstPtr<GstMessage> error = GstPtr<GstMessage>::adopt(
                gst_bus_timed_pop_filtered(bus.get(), 10 * GST_SECOND, GST_MESSAGE_ERROR));
            QVERIFY2(error, "no error for a format the camera cannot deliver");
            gchar* debug = nullptr;
            // Only the debug text is read; "not-negotiated" is the flow return reported there.
            gst_message_parse_error(error.get(), nullptr, &debug);
            QVERIFY(takeString(debug).contains(QLatin1String("not-negotiated")));
            return;
        }
        // gst_bin_get_by_name returns a new reference, which the handle adopts.
        GstPtr<GstElement> sink =
            GstPtr<GstElement>::adopt(gst_bin_get_by_name(GST_BIN(rest), "sink"));
        // Returns null when no sample arrives within 10 seconds, or when the stream ends or fails.
        GstPtr<GstSample> sample = GstPtr<GstSample>::adopt(
            gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND));
        QVERIFY(sample);
        // The sample's caps are the negotiated, fixed format, so width and height are plain ints.
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
        int w = 0, h = 0;
        QVERIFY(gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h));
        QCOMPARE(QSize(w, h), size);
    }

    // The twin camera: the first camera's model (name, formats) at a device path of its own,
    // which its element knows too.
    void twinCamera()
    {
        // The token order puts the first camera before the twin, which is the order the paths are
        // compared in below.
        qputenv("VIDORRA_DEMO_DEVICES", "camera,twincamera");
        const QList<GstPtr<GstDevice>> listed = cameras();
        QCOMPARE(listed.size(), 2);
        QStringList paths;
        for (const auto& device : listed) {
            // Both cameras carry the same name, so probe(name) cannot tell them apart; only the
            // device path can.
            QCOMPARE(displayName(device.get()), QStringLiteral("Vidorra Demo Camera"));
            StructurePtr props = StructurePtr::adopt(gst_device_get_properties(device.get()));
            paths << QString::fromUtf8(gst_structure_get_string(props.get(), "device.path"));
            GstPtr<GstElement> element =
                GstPtr<GstElement>::adopt(gst_device_create_element(device.get(), nullptr));
            gchar* path = nullptr;
            // The string property comes back as a copy, which takeString frees.
            g_object_get(element.get(), "device-path", &path, nullptr);
            QCOMPARE(takeString(path), paths.last());
        }
        // Listing order is kept: the first camera's path comes first and the twin's second.
        QCOMPARE(paths, (QStringList{"/dev/vidorra-demo-camera", "/dev/vidorra-demo-twincamera"}));
        CapsPtr a = CapsPtr::adopt(gst_device_get_caps(listed[0].get()));
        CapsPtr b = CapsPtr::adopt(gst_device_get_caps(listed[1].get()));
        // Same model, so the listed formats are equal as caps.
        QVERIFY(gst_caps_is_equal(a.get(), b.get()));
    }
};

// Runs without a GUI application; the tests need only GStreamer and the Qt test loop.
QTEST_GUILESS_MAIN(TestDemoCameras)
#include "tst_demo_cameras.moc"
