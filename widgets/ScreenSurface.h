#pragma once

#include <QImage>
#include <QRegion>

#include <memory>

class QWidget;

// Puts pictures straight onto a widget's own window on an X11 display, through shared memory,
// bypassing the window's backing store. A widget that changes many times a second (the
// video, the position readout) otherwise costs a full repaint cycle of its top-level window
// per change: the backing store waits for the X server to finish reading the previous
// picture before each paint, a round trip that wakes the program and the server twice per
// frame. Here a few buffers take turns, so a buffer is written again only once the server
// has long read it, which is checked without waiting.
//
// The widget paints through it from its paintEvent once it is made to paint on screen
// (paintOnScreen()); everywhere else (Wayland, the offscreen platform, a display without
// shared memory, grab() and render()) it paints with QPainter as any widget does.
class ScreenSurface
{
public:
    explicit ScreenSurface(QWidget* widget);
    ~ScreenSurface();
    ScreenSurface(const ScreenSurface&) = delete;
    ScreenSurface& operator=(const ScreenSurface&) = delete;

    // Whether the display lets widgets paint on screen this way: an X11 display whose
    // server takes shared memory passed as a file descriptor.
    static bool available();

    // Makes `widget` paint on screen in a native window of its own (its ancestors stay as
    // they are) when available() and the environment does not turn it off
    // (VIDORRA_ONSCREEN=0). Returns whether it does.
    static bool paintOnScreen(QWidget* widget);

    // Whether a paint event of the widget is to go through this surface: the widget paints
    // on screen and its painting is not `redirected` (the widget's redirected(), set by
    // grab() and render()). A surface that met a window it cannot draw on (its pixel
    // layout) turns the widget back to plain painting and answers false from then on.
    bool active(bool redirected);

    // A picture of `size` to paint into; valid until present(). Its pixels are undefined.
    // `format`: QImage::Format_RGB32, or Format_ARGB32_Premultiplied (the same words, opaque),
    // into which text is drawn exactly as into a window's backing store.
    QImage* begin(const QSize& size, QImage::Format format = QImage::Format_RGB32);
    // Puts the picture begun last at `at` in the widget, and `black` filled black.
    void present(const QPoint& at, const QRegion& black = QRegion());

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
