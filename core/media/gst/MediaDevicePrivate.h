#pragma once
// Media-private: the GStreamer side of MediaDevice. media/*.cpp only.

#include "core/media/Devices.h"
#include "core/media/gst/GstHandle.h"

struct MediaDevice::Impl {
    DeviceRef device;
};
