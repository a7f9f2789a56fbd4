#pragma once
// Media-private: the GStreamer side of SampleGrabber, and the sink that feeds it. media/*.cpp
// only.

#include "core/media/SampleGrabber.h"
#include "core/media/gst/GstHandle.h"

#include <gst/video/video.h>

#include <QMutex>
#include <QSize>
#include <atomic>
#include <memory>

struct SampleGrabber::Impl {
    QMutex lock;
    SampleHandle sample;            // guarded by lock: the shown picture
    CapsHandle sampleCaps;          // guarded by lock: the caps `sampleInfo` was read from
    GstVideoInfo sampleInfo{};      // guarded by lock: `sample`'s layout, read once per caps
    bool sampleInfoValid = false;   // guarded by lock
    GstHandle<GstBuffer> full;      // guarded by lock: the last frame ahead of the scaling
    CapsHandle fullCaps;            // guarded by lock: the caps `full` came with
    CapsHandle incomingCaps;        // guarded by lock: caps announced for the next frames
    QSize frameSize;                // guarded by lock: the size of `full`
    QSize shownSize;                // guarded by lock: empty = each frame's own size
    ElementHandle shownFilter;      // guarded by lock: the newest grabber's size filter
    ElementHandle shownSink;        // guarded by lock: the newest grabber's picture sink
    SampleGrabber* owner = nullptr; // guarded by lock; null once the grabber is gone
    // guarded by lock: the graph the grabber belongs to now. Every reset starts a new one; a
    // grabber sink carries the one current when it was made, and what a sink of an earlier
    // graph still delivers (a stopped recording completing its file) is dropped.
    quint64 feed = 1;
    std::atomic<bool> pending{false};
    std::atomic<quint64> frames{0};

    quint64 currentFeed()
    {
        QMutexLocker locker(&lock);
        return feed;
    }

    // streaming thread; `fromFeed`: the feed of the sink that delivers.
    void push(GstSample* adopted, quint64 fromFeed);
    void keepFull(GstBuffer* buffer, quint64 fromFeed);
    void announceCaps(GstCaps* caps, quint64 fromFeed);
};

namespace media
{
// The grabber's "filter": a bin that converts and scales raw video, in one pass, to the size
// the grabber asks for, into 32-bit pixels, and hands the frames to the grabber as long as
// the grabber is fed by `feed` (SampleGrabber::Impl::currentFeed() when the graph was built).
ElementHandle makeGrabberSink(const std::shared_ptr<SampleGrabber::Impl>& grabber, quint64 feed,
                              bool sync);
} // namespace media
