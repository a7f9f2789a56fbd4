#pragma once
// Media-private: GStreamer's device providers, each asked on a thread of its own, so that a
// provider stuck inside its probe (a sound server that took the connection and then stopped
// answering) holds back neither the program nor the other providers.

#include "core/media/gst/GstHandle.h"

#include <QStringList>
#include <vector>

class DeviceWatch;

namespace media
{
// How long a listing waits for the providers.
constexpr int kDeviceListingDeadlineMs = 2000;

struct DeviceListing {
    std::vector<DeviceRef> devices; // the providers by rank, each in its own order
    QStringList leftOut;            // providers that did not answer in time
};

// The devices of `classes` ("Video/Source", "Audio/Source") that every provider offering
// them lists now. A provider that has not answered by the deadline is left out (and logged);
// while its call is still stuck, later listings leave it out at once, and once it answers
// it is asked again. Stuck threads are never waited for, not even at the end of the program.
DeviceListing listDevices(const char* classes, int deadlineMs = kDeviceListingDeadlineMs);

// The watches' side of the providers, GUI thread. While one watch is added, the providers
// that can tell of changes are started; their news reaches every watch through poke().
void addDeviceWatcher(DeviceWatch* watch);
void removeDeviceWatcher(DeviceWatch* watch);
// Asks the providers that cannot tell of changes what they list; a change is news.
void pollDeviceProviders();
// Waits up to `ms` for what was posted so far to the providers that are not stuck.
void settleDeviceProviders(int ms);
} // namespace media
