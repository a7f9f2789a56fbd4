#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <memory>

// The frame grabber of the preview and playback branches. The pipeline converts and scales
// every frame once, to the size the window shows, into 32-bit pixels a painter copies as
// they are; the grabber keeps that picture and, beside it, a reference to the last frame as
// it entered the grabber (the camera's or the file's size) for a snapshot, converted only
// when one is asked for. It tells the GUI thread that a new picture is there.
class SampleGrabber : public QObject
{
    Q_OBJECT

public:
    SampleGrabber();
    ~SampleGrabber() override;

    // The last frame at its own size as BGR888 (a snapshot's picture); null when none.
    QImage currentImage() const;
    // The last frame as the pipeline scaled it for the window (RGB32), sharing the buffer.
    QImage shownImage() const;
    // The size of the frames entering the grabber; empty when none came.
    QSize frameSize() const;
    // The size (device pixels) the pipeline is to deliver the shown picture at from the next
    // frame on; an empty size keeps each frame's own size.
    void setShownSize(const QSize& size);
    bool hasFrame() const;
    // Frames received since the grabber was last reset.
    quint64 frameCount() const;
    // Forgets the buffered frame and the graph that fed it (the grabber left the graph):
    // frames still on their way from that graph are dropped, and the window shows black.
    void reset();

    struct Impl;
    // For media/: the state shared with the streaming thread.
    const std::shared_ptr<Impl>& impl() const { return d; }

Q_SIGNALS:
    // Queued to the GUI thread; at most one is pending at a time, so a slow GUI only ever
    // paints the newest frame.
    void frameReady();

private:
    std::shared_ptr<Impl> d;
};
