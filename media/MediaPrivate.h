#pragma once
// Media-private: the GStreamer side of the public media types. media/*.cpp only.

#include "media/Devices.h"
#include "media/GstHandle.h"
#include "media/SampleGrabber.h"

#include <QMutex>
#include <atomic>

struct MediaDevice::Impl {
    DeviceRef device;
};

struct SampleGrabber::Impl {
    QMutex lock;
    SampleHandle sample;            // guarded by lock
    SampleGrabber* owner = nullptr; // guarded by lock; null once the grabber is gone
    std::atomic<bool> pending{false};
    std::atomic<quint64> frames{0};

    // streaming thread
    void push(GstSample* adopted);
};

namespace media
{
// Makes the process's GStreamer ready (idempotent); the program itself does it in main().
void ensureGst();
// An appsink that hands BGR frames to the grabber (the grabber's "filter").
ElementHandle makeGrabberSink(const std::shared_ptr<SampleGrabber::Impl>& grabber, bool sync);
} // namespace media
