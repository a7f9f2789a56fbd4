#include "core/media/DeviceWatch.h"

#include "core/media/gst/DeviceProviders.h"
#include "core/media/MediaInit.h"

DeviceWatch::DeviceWatch(QObject* parent) : QObject(parent)
{
    media::ensureGst();
    m_settle.setSingleShot(true);
    m_settle.setInterval(150);
    connect(&m_settle, &QTimer::timeout, this, &DeviceWatch::devicesChanged);
    m_poll.setInterval(2000);
    connect(&m_poll, &QTimer::timeout, this, [] { media::pollDeviceProviders(); });
    m_poll.start();
    media::addDeviceWatcher(this);
}

DeviceWatch::~DeviceWatch()
{
    media::removeDeviceWatcher(this);
    // The providers stop on their own threads; the program may be about to end, and a
    // provider is best not left half way through its stop. A stuck one is not waited for.
    media::settleDeviceProviders(1000);
}

void DeviceWatch::poke()
{
    if (!m_settle.isActive())
        m_settle.start();
}
