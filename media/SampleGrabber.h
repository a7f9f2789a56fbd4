#pragma once

#include <QImage>
#include <QObject>
#include <memory>

// The frame grabber of the preview branch: it keeps the last picture that passed it (24-bit
// BGR, as the camera delivers it) and tells the GUI thread that a new one is there.
class SampleGrabber : public QObject
{
    Q_OBJECT

public:
    SampleGrabber();
    ~SampleGrabber() override;

    // The last buffered frame as BGR888, sharing the buffer (no copy); null when none.
    QImage currentImage() const;
    bool hasFrame() const;
    // Frames received since the grabber was last reset.
    quint64 frameCount() const;
    // Forgets the buffered frame (the grabber left the graph).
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
