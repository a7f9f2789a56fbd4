#pragma once
// Media-private: GStreamer's device providers, each asked on a thread of its own, so that a
// provider stuck inside its probe (a sound server that took the connection and then stopped
// answering) holds back neither the program nor the other providers.

#include "media/GstHandle.h"

#include <QStringList>
#include <vector>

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
} // namespace media
