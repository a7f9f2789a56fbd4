#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// A held capture device: what the graph binds into a source element when it is activated.
// A null device binds to nothing. Copies share the same device.
class MediaDevice
{
public:
    MediaDevice();
    ~MediaDevice();
    MediaDevice(const MediaDevice&);
    MediaDevice& operator=(const MediaDevice&);

    bool isNull() const { return !d; }
    QString friendlyName() const;
    // The formats the device offers as a user reads them ("YUY2 640×480 30 fps"), one line
    // per caps structure, in the device's order.
    QStringList mediaTypes() const;

    struct InputLine {
        QString name;
        bool enabled = false;
    };
    // The device's input lines: a sound server's source ports (the active one enabled), or
    // what the device's properties list. Only read, never applied. A line whose enabled state
    // the device does not tell ends the list with a MediaError, after the names read so far
    // were delivered in `partial`. A sound server that cannot be reached gives no lines.
    QList<InputLine> inputLines(QList<InputLine>* partial = nullptr) const;

    struct Impl;
    explicit MediaDevice(std::shared_ptr<Impl> impl);
    const std::shared_ptr<Impl>& impl() const { return d; }

    // What tells this device apart from the others in any listing: equal for the same
    // device listed twice, empty for a null device. Two devices of one model whose provider
    // gives no address have the same identity; only their order tells them apart.
    QString identity() const;
    // Where the device is, as its provider says (a device file, a sound server's source
    // name); empty when it does not say.
    QString address() const;

private:
    std::shared_ptr<Impl> d;
};

// The capture devices of one class, read afresh by refresh(). Indexes are the positions in
// the last reading; the device at an index outside it is a null device. Sound sources come
// as the system's default first, the other inputs next, sink monitors last; a device that
// two providers offer (V4L2 and PipeWire, PulseAudio and ALSA) is listed once.
class DeviceEnum
{
public:
    enum class Category { Video, Audio };
    explicit DeviceEnum(Category category);
    ~DeviceEnum();

    void refresh();
    int count() const { return static_cast<int>(m_devices.size()); }
    QString friendlyName(int index) const;
    MediaDevice moniker(int index) const;

private:
    Category m_category;
    QList<MediaDevice> m_devices;
};
