#pragma once

#include <QImage>
#include <QRegion>

#include <functional>
#include <memory>

class QTimer;
class QWidget;
class ScreenOutput;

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
    // layout, no shared memory) turns the widget back to plain painting and answers false
    // from then on.
    bool active(bool redirected);

    // Paints a picture of `size` through `paint` (its pixels start undefined) and puts it at
    // `at` in the widget, with `black` filled black; an empty size puts the black only.
    // `format`: QImage::Format_RGB32, or Format_ARGB32_Premultiplied (the same words, opaque),
    // into which text is drawn exactly as into a window's backing store. False when the
    // picture could not be put; the widget then paints the plain way from now on.
    // `withStream`: a picture that changes with each frame of a stream put on the screen from
    // another thread (the readout of a playing picture) goes out with the stream's next frame,
    // when frames come, so the server wakes once for both; it waits a few frames at most.
    using Paint = std::function<void(QImage&)>;
    bool put(const QSize& size, QImage::Format format, const QPoint& at, const QRegion& black,
             const Paint& paint, bool withStream = false);

    // The widget's current window as an output other threads may put pictures on, while
    // active() holds; it turns itself off when the widget gets another window.
    std::shared_ptr<ScreenOutput> output() const;

private:
    void fallBack(const char* why);

    QWidget* m_widget;
    std::shared_ptr<ScreenOutput> m_output;
    unsigned int m_window = 0;           // the native window m_output puts pictures on
    std::unique_ptr<QTimer> m_sendLater; // sends a picture no frame took along
    bool m_broken = false;               // turned back to plain painting for good
};

// One native window's pictures on a connection of its own to the X server, so that its
// answers wake no other thread of the program. Any thread may put pictures; one at a time.
class ScreenOutput
{
public:
    ScreenOutput();
    ~ScreenOutput();
    ScreenOutput(const ScreenOutput&) = delete;
    ScreenOutput& operator=(const ScreenOutput&) = delete;

    // How a picture goes to the server: at once; at once as a frame of the stream; or with
    // the stream's next frame if frames come (see ScreenSurface::put()).
    enum class Send { Now, Stream, WithStream };
    enum class Sent { Failed, Sent, Waiting };
    // See ScreenSurface::put(). Failed, with nothing put, when the output was turned off
    // (failed(): it cannot put pictures at all). Waiting: the picture waits for send() or for
    // the stream's next frame.
    Sent put(const QSize& size, QImage::Format format, const QPoint& at, const QRegion& black,
             const ScreenSurface::Paint& paint, Send send = Send::Now);
    // Sends what waits.
    void send();
    bool failed() const;

private:
    friend class ScreenSurface;
    // GUI thread: the window pictures go to from now on (0 turns the output off). Returns
    // whether the window's pixels are laid out as pictures here are.
    bool setWindow(unsigned int window);

    struct Impl;
    std::unique_ptr<Impl> d;
};
