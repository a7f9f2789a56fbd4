#pragma once
// Media-private: the GStreamer side of MediaDevice. media/*.cpp only.

#include "media/Devices.h"
#include "media/GstHandle.h"

struct MediaDevice::Impl {
    DeviceRef device;
};
