/*
 * MediaDevice wraps a shared Impl holding a GStreamer device, so copies share one device, and a
 * default-constructed MediaDevice has none. Without a device, friendlyName returns an empty
 * string, while mediaTypes and inputLines throw MediaError. DeviceEnum lists the current video or
 * audio sources with a one-shot device monitor, both when it is constructed and on refresh, and
 * hands the devices out by index.
 */
#include "media/Devices.h"

#include "media/MediaError.h"
#include "media/MediaPrivate.h"

MediaDevice::MediaDevice() = default;
MediaDevice::~MediaDevice() = default;
MediaDevice::MediaDevice(const MediaDevice&) = default;
MediaDevice& MediaDevice::operator=(const MediaDevice&) = default;
MediaDevice::MediaDevice(std::shared_ptr<Impl> impl) : d(std::move(impl)) {}

QString MediaDevice::friendlyName() const
{
    if (!d)
        return {};
    GstHandle<gchar> name = GstHandle<gchar>::adopt(gst_device_get_display_name(d->device.get()));
    return QString::fromUtf8(name.get());
}

QStringList MediaDevice::mediaTypes() const
{
    if (!d)
        throw MediaError("no device");
    QStringList lines;
    // The result has one text line per structure in the device's caps, or is empty when the device
    // reports no caps.
    CapsHandle caps = CapsHandle::adopt(gst_device_get_caps(d->device.get()));
    if (!caps)
        return lines;
    for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
        GstHandle<gchar> text =
            GstHandle<gchar>::adopt(gst_structure_to_string(gst_caps_get_structure(caps.get(), i)));
        lines << QString::fromUtf8(text.get());
    }
    return lines;
}

QList<MediaDevice::InputLine> MediaDevice::inputLines(QList<InputLine>* partial) const
{
    if (!d)
        throw MediaError("no device");
    QList<InputLine> lines;
    GstHandle<GstStructure> props =
        GstHandle<GstStructure>::adopt(gst_device_get_properties(d->device.get()));
    const GValue* names =
        props ? gst_structure_get_value(props.get(), "input-line-names") : nullptr;
    if (!names || !GST_VALUE_HOLDS_ARRAY(names))
        return lines;
    const GValue* enabled = gst_structure_get_value(props.get(), "input-line-enabled");
    const guint enabledCount =
        (enabled && GST_VALUE_HOLDS_ARRAY(enabled)) ? gst_value_array_get_size(enabled) : 0;
    for (guint i = 0; i < gst_value_array_get_size(names); ++i) {
        const GValue* name = gst_value_array_get_value(names, i);
        InputLine line;
        line.name =
            G_VALUE_HOLDS_STRING(name) ? QString::fromUtf8(g_value_get_string(name)) : QString();
        // Windows cut a pin name at 128 wide characters; keep the same bound.
        line.name.truncate(128);
        const GValue* on = i < enabledCount ? gst_value_array_get_value(enabled, i) : nullptr;
        // For example, with three names but only two enabled flags, the third line is appended
        // without a flag, partial receives all three, and MediaError is thrown.
        if (!on || !G_VALUE_HOLDS_BOOLEAN(on)) {
            lines << line;
            if (partial)
                *partial = lines;
            throw MediaError("the input line does not tell whether it is enabled");
        }
        line.enabled = g_value_get_boolean(on);
        lines << line;
    }
    // On success, partial receives the same complete list that is returned.
    if (partial)
        *partial = lines;
    return lines;
}

DeviceEnum::DeviceEnum(Category category) : m_category(category)
{
    // The devices are listed immediately, so a new enumerator is ready to use.
    refresh();
}

DeviceEnum::~DeviceEnum() = default;

void DeviceEnum::refresh()
{
    media::ensureGst();
    // Earlier entries are dropped first; a listing that finds nothing leaves the list empty.
    m_devices.clear();
    GstHandle<GstDeviceMonitor> monitor =
        GstHandle<GstDeviceMonitor>::adopt(gst_device_monitor_new());
    gst_device_monitor_add_filter(
        monitor.get(), m_category == Category::Video ? "Video/Source" : "Audio/Source", nullptr);
    // Without start() the monitor probes every provider once and returns what it found.
    GList* list = gst_device_monitor_get_devices(monitor.get());
    for (GList* it = list; it; it = it->next) {
        auto impl = std::make_shared<MediaDevice::Impl>();
        // The list's own reference is adopted, so g_list_free below releases only the list nodes.
        impl->device = DeviceRef::adopt(GST_DEVICE(it->data)); // the list's reference
        m_devices << MediaDevice(impl);
    }
    g_list_free(list);
}

QString DeviceEnum::friendlyName(int index) const
{
    return moniker(index).friendlyName();
}

MediaDevice DeviceEnum::moniker(int index) const
{
    // An out-of-range index gives a MediaDevice with no device, whose friendlyName is empty.
    if (index < 0 || index >= m_devices.size())
        return {};
    return m_devices.at(index);
}
