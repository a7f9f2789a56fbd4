#include "core/media/Devices.h"

#include "core/media/gst/MediaDevicePrivate.h"

namespace
{
QString addressOf(GstDevice* device)
{
    // A sound server's own name for its source: unique on that server, whatever the
    // description says.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar* raw = nullptr;
        g_object_get(device, "internal-name", &raw, nullptr);
        GstHandle<gchar> name = GstHandle<gchar>::adopt(raw);
        if (name && *name.get())
            return QString::fromUtf8(name.get());
    }
    GstHandle<GstStructure> props =
        GstHandle<GstStructure>::adopt(gst_device_get_properties(device));
    if (!props)
        return {};
    static const char* const kAddressKeys[] = {"node.name",     "object.path",  "api.v4l2.path",
                                               "device.path",   "udev.id",      "device.bus_path",
                                               "api.alsa.path", "device.string"};
    for (const char* key : kAddressKeys) {
        if (const gchar* value = gst_structure_get_string(props.get(), key))
            return QString::fromUtf8(value);
    }
    return {};
}
} // namespace

QString MediaDevice::address() const
{
    return d ? addressOf(d->device.get()) : QString();
}

// Which device of a later listing is the one a user chose from an earlier one. Each listing
// makes new device objects, and a position in the list means nothing once a device came or
// went, so a device is known by what it tells of itself: its name, its class and the first
// address-like property its provider gives.
QString MediaDevice::identity() const
{
    if (!d)
        return {};
    GstDevice* device = d->device.get();
    GstHandle<gchar> name = GstHandle<gchar>::adopt(gst_device_get_display_name(device));
    GstHandle<gchar> klass = GstHandle<gchar>::adopt(gst_device_get_device_class(device));
    QString id = QString::fromUtf8(name.get()) + QChar(0x1f) + QString::fromUtf8(klass.get());
    const QString address = addressOf(device);
    return address.isEmpty() ? id : id + QChar(0x1f) + address;
}
