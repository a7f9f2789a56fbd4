#include "core/media/Devices.h"

#include "core/media/gst/DeviceProviders.h"
#include "core/media/gst/FormatText.h"
#include "core/media/gst/MediaDevicePrivate.h"
#include "core/media/MediaError.h"
#include "core/media/gst/PulseSources.h"
#include "core/platform/Logging.h"

#include <algorithm>
#include <utility>

namespace
{

using PropsHandle = GstHandle<GstStructure>;

PropsHandle propertiesOf(GstDevice* device)
{
    return PropsHandle::adopt(gst_device_get_properties(device));
}

// A property as text, whatever type the provider gave it (ALSA numbers are strings in one
// provider and integers in another).
QString propText(const GstStructure* props, const char* field)
{
    const GValue* v = props ? gst_structure_get_value(props, field) : nullptr;
    if (!v)
        return {};
    if (G_VALUE_HOLDS_STRING(v))
        return QString::fromUtf8(g_value_get_string(v));
    GstHandle<gchar> text = GstHandle<gchar>::adopt(gst_value_serialize(v));
    return QString::fromUtf8(text.get());
}

QString internalName(GstDevice* device)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        return {};
    gchar* raw = nullptr;
    g_object_get(device, "internal-name", &raw, nullptr);
    GstHandle<gchar> name = GstHandle<gchar>::adopt(raw);
    return QString::fromUtf8(name.get());
}

bool providedBy(GstDevice* device, const char* provider)
{
    return QByteArray(G_OBJECT_TYPE_NAME(device)).contains(provider);
}

// The name the sound server knows the source by: PulseAudio's device keeps it apart from
// its properties; PipeWire's pulse server uses the node name.
QString soundServerName(GstDevice* device, const GstStructure* props)
{
    if (providedBy(device, "Pulse")) {
        const QString name = internalName(device);
        if (!name.isEmpty())
            return name;
    }
    return propText(props, "node.name");
}

// Card and PCM device of an ALSA capture device, as "card,device"; empty when not known.
QString alsaPcm(GstDevice* device, const GstStructure* props)
{
    if (providedBy(device, "Alsa")) {
        // "hw:1,0", or "hw:1" for the card's first device
        const QString name = internalName(device);
        if (!name.startsWith(QLatin1String("hw:")))
            return {};
        const QStringList parts = name.mid(3).split(QLatin1Char(','));
        return parts.value(0) + QLatin1Char(',') + parts.value(1, QStringLiteral("0"));
    }
    for (const auto& [card, pcm] : {std::pair{"alsa.card", "alsa.device"},
                                    std::pair{"api.alsa.card", "api.alsa.pcm.device"}}) {
        const QString c = propText(props, card);
        const QString d = propText(props, pcm);
        if (!c.isEmpty() && !d.isEmpty())
            return c + QLatin1Char(',') + d;
    }
    return {};
}

bool isSinkMonitor(const GstStructure* props)
{
    return propText(props, "device.class") == QLatin1String("monitor");
}

bool isDefault(const GstStructure* props)
{
    gboolean on = FALSE;
    return props && gst_structure_get_boolean(props, "is-default", &on) && on;
}

// What identifies the hardware behind a device, whichever provider lists it. Two devices
// sharing any key are one device offered twice.
QStringList identityKeys(GstDevice* device, const GstStructure* props)
{
    QStringList keys;
    const QString kind = isSinkMonitor(props) ? QStringLiteral("monitor:") : QString();
    for (const char* field : {"api.v4l2.path", "device.path"}) {
        const QString path = propText(props, field);
        if (path.startsWith(QLatin1String("/dev/")))
            keys << QStringLiteral("v4l2:") + path;
    }
    const QString object = propText(props, "object.path");
    if (object.startsWith(QLatin1String("v4l2:/dev/")))
        keys << object;
    if (gst_device_has_classes(device, "Audio")) {
        const QString server = soundServerName(device, props);
        if (!server.isEmpty())
            keys << kind + QStringLiteral("server:") + server;
        const QString pcm = alsaPcm(device, props);
        if (!pcm.isEmpty())
            keys << kind + QStringLiteral("alsa:") + pcm;
    }
    keys.removeDuplicates();
    return keys;
}

// Of one device offered twice, the copy to keep: a microphone through the sound server (the
// server holds the hardware, so direct ALSA access would fail), a camera straight through
// V4L2 (no portal or server in between).
int providerPreference(GstDevice* device)
{
    if (providedBy(device, "Alsa"))
        return 0;
    if (providedBy(device, "V4l2") || providedBy(device, "Pulse"))
        return 2;
    if (providedBy(device, "PipeWire"))
        return gst_device_has_classes(device, "Video") ? 1 : 2;
    return 1;
}

} // namespace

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
    CapsHandle caps = CapsHandle::adopt(gst_device_get_caps(d->device.get()));
    if (!caps)
        return lines;
    for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i)
        lines << media::formatText(gst_caps_get_structure(caps.get(), i));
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
    if (!names || !GST_VALUE_HOLDS_ARRAY(names)) {
        // A sound server's source: its ports are its input lines, the active one enabled.
        const QString source = soundServerName(d->device.get(), props.get());
        if (!source.isEmpty() && gst_device_has_classes(d->device.get(), "Audio/Source")) {
            if (const auto ports = media::readSourcePorts(source)) {
                for (const media::SourcePort& port : *ports)
                    lines << InputLine{port.name.left(128), port.active};
            }
        }
        if (partial)
            *partial = lines;
        return lines;
    }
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
        if (!on || !G_VALUE_HOLDS_BOOLEAN(on)) {
            lines << line;
            if (partial)
                *partial = lines;
            throw MediaError("the input line does not tell whether it is enabled");
        }
        line.enabled = g_value_get_boolean(on);
        lines << line;
    }
    if (partial)
        *partial = lines;
    return lines;
}

DeviceEnum::DeviceEnum(Category category) : m_category(category)
{
    refresh();
}

DeviceEnum::~DeviceEnum() = default;

void DeviceEnum::refresh()
{
    m_devices.clear();
    // Each provider is asked on a thread of its own and waited for until a deadline: a sound
    // server that took the connection and stopped answering holds back only its own devices.
    media::DeviceListing listing =
        media::listDevices(m_category == Category::Video ? "Video/Source" : "Audio/Source");
    struct Listed {
        DeviceRef device;
        QStringList keys;
        int rank = 0;
    };
    std::vector<Listed> listed;
    for (DeviceRef& device : listing.devices) {
        Listed entry;
        entry.device = std::move(device);
        PropsHandle props = propertiesOf(entry.device.get());
        entry.keys = identityKeys(entry.device.get(), props.get());
        // The system's default source first, then the other inputs, then what the speakers
        // play: a first start records the user's voice.
        if (m_category == Category::Audio)
            entry.rank = (isSinkMonitor(props.get()) ? 2 : 0) + (isDefault(props.get()) ? 0 : 1);
        auto same = std::find_if(listed.begin(), listed.end(), [&entry](const Listed& other) {
            return std::any_of(entry.keys.begin(), entry.keys.end(),
                               [&other](const QString& key) { return other.keys.contains(key); });
        });
        if (same == listed.end()) {
            listed.push_back(std::move(entry));
        } else if (providerPreference(entry.device.get()) >
                   providerPreference(same->device.get())) {
            entry.rank = std::min(entry.rank, same->rank);
            *same = std::move(entry);
        } else {
            same->rank = std::min(entry.rank, same->rank);
        }
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.rank < b.rank; });
    for (Listed& entry : listed) {
        auto impl = std::make_shared<MediaDevice::Impl>();
        impl->device = std::move(entry.device);
        m_devices << MediaDevice(impl);
    }
}

QString DeviceEnum::friendlyName(int index) const
{
    return moniker(index).friendlyName();
}

MediaDevice DeviceEnum::moniker(int index) const
{
    if (index < 0 || index >= m_devices.size())
        return {};
    return m_devices.at(index);
}
