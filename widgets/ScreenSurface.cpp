#include "widgets/ScreenSurface.h"

#include "platform/Logging.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace
{
// Replies and errors of xcb are plain malloc'ed blocks.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Three buffers: the one painted now, the one the server may still be reading, and one to
// spare, so that a server a frame behind never makes the painter wait.
constexpr int kBuffers = 3;

xcb_connection_t* x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether pictures of QImage::Format_RGB32 (0xffRRGGBB words) can be put on a window of
// `depth` and `visual` as they are: 32 bits per pixel, least significant byte first, red,
// green and blue where the words have them.
bool takesRgb32(xcb_connection_t* c, uint8_t depth, xcb_visualid_t visual)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool words = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            words = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!words)
        return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto dp = xcb_screen_allowed_depths_iterator(s.data); dp.rem; xcb_depth_next(&dp)) {
            if (dp.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(dp.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xff0000 && v.data->green_mask == 0x00ff00 &&
                           v.data->blue_mask == 0x0000ff;
            }
        }
    }
    return false;
}
struct Buffer {
    uchar* data = nullptr;
    size_t bytes = 0;
    xcb_shm_seg_t segment = 0;
    // A request with a reply sent after the buffer's last picture: once its reply is in, the
    // server has read the picture.
    unsigned int fence = 0;
    bool fenced = false;
};

// The pictures put in this turn of the event loop. They go out together at its end, with one
// fence for all of them: the video and the readout of a frame cost the server one wake-up and
// the program one write.
struct Outbox {
    xcb_connection_t* c = nullptr;
    std::vector<Buffer*> unfenced;
    bool hooked = false;

    void add(xcb_connection_t* connection, Buffer* b)
    {
        c = connection;
        unfenced.push_back(b);
        if (!hooked) {
            // `awake` follows each turn of the loop, `aboutToBlock` comes before a nested
            // loop's first sleep; a loop turned by processEvents() alone sees only `awake`.
            if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
                QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, qApp,
                                 [this] { send(); });
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, qApp,
                                 [this] { send(); });
                hooked = true;
            }
        }
        if (!hooked)
            send();
    }
    void send()
    {
        if (unfenced.empty())
            return;
        const unsigned int fence = xcb_get_input_focus(c).sequence;
        for (Buffer* b : unfenced) {
            b->fence = fence;
            b->fenced = true;
        }
        unfenced.clear();
        xcb_flush(c);
    }
    bool holds(const Buffer* b) const
    {
        return std::find(unfenced.begin(), unfenced.end(), b) != unfenced.end();
    }
    void forget(const Buffer* b)
    {
        unfenced.erase(std::remove(unfenced.begin(), unfenced.end(), b), unfenced.end());
    }
};

Outbox& outbox()
{
    static Outbox box;
    return box;
}
} // namespace

struct ScreenSurface::Impl {

    QWidget* widget = nullptr;
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0; // the native window checked last
    bool windowTakesRgb32 = false;
    xcb_gcontext_t gc = 0;
    xcb_window_t gcWindow = 0;
    bool broken = false; // turned back to plain painting for good
    std::array<Buffer, kBuffers> buffers;
    int next = 0;
    int begun = -1;
    QImage image;

    void waitFence(Buffer& b)
    {
        if (outbox().holds(&b))
            outbox().send(); // painted twice before the loop slept: its fence goes now
        if (!b.fenced)
            return;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Read already, nearly always: the server answered long ago.
        if (!xcb_poll_for_reply(c, b.fence, &reply, &error))
            reply = xcb_wait_for_reply(c, b.fence, &error);
        std::free(reply);
        std::free(error);
        b.fenced = false;
    }

    void release(Buffer& b, bool talk)
    {
        outbox().forget(&b);
        if (talk && b.fenced)
            xcb_discard_reply(c, b.fence);
        b.fenced = false;
        if (talk && b.segment)
            xcb_shm_detach(c, b.segment);
        b.segment = 0;
        if (b.data)
            munmap(b.data, b.bytes);
        b.data = nullptr;
        b.bytes = 0;
    }

    bool allocate(Buffer& b, size_t bytes)
    {
        release(b, true);
        const int fd = memfd_create("vidorra-picture", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        void* data = MAP_FAILED;
        if (ftruncate(fd, off_t(bytes)) == 0)
            data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return false;
        }
        b.data = static_cast<uchar*>(data);
        b.bytes = bytes;
        b.segment = xcb_generate_id(c);
        // xcb closes the descriptor once it is sent. The one round trip per new buffer tells
        // whether the server took it, rather than an error at every picture.
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_shm_attach_fd_checked(c, b.segment, fd, 0)));
        if (error) {
            b.segment = 0;
            release(b, false);
            return false;
        }
        return true;
    }

    bool checkWindow(xcb_window_t w)
    {
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        return geometry && attributes && takesRgb32(c, geometry->depth, attributes->visual);
    }

    void ensureGc(xcb_window_t w)
    {
        if (gc && gcWindow == w)
            return;
        if (gc)
            xcb_free_gc(c, gc);
        gc = xcb_generate_id(c);
        // Black is pixel 0 in the layouts taken; no exposure events for the copies.
        const uint32_t values[] = {0, 0};
        xcb_create_gc(c, gc, w, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        gcWindow = w;
    }

    void fallBack(const char* why)
    {
        qCWarning(lcApp) << widget->objectName() << "is painted through the window:" << why;
        broken = true;
        widget->setAttribute(Qt::WA_PaintOnScreen, false);
        widget->update();
    }
};

ScreenSurface::ScreenSurface(QWidget* widget) : d(std::make_unique<Impl>())
{
    d->widget = widget;
}

ScreenSurface::~ScreenSurface()
{
    // Without the display connection (the application is gone) the server has let go of
    // everything already.
    const bool talk = d->c && x11Connection() == d->c;
    for (Buffer& b : d->buffers)
        d->release(b, talk);
    if (talk && d->gc)
        xcb_free_gc(d->c, d->gc);
    if (talk)
        xcb_flush(d->c);
}

bool ScreenSurface::available()
{
    static const bool ok = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        xcb_connection_t* c = x11Connection();
        if (!c)
            return false;
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (!shm || !shm->present)
            return false;
        XcbReply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        // Descriptor passing came with version 1.2.
        return version && (version->major_version > 1 ||
                           (version->major_version == 1 && version->minor_version >= 2));
    }();
    return ok;
}

bool ScreenSurface::paintOnScreen(QWidget* widget)
{
    if (qEnvironmentVariable("VIDORRA_ONSCREEN") == QLatin1String("0") || !available())
        return false;
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setAttribute(Qt::WA_PaintOnScreen);
    return true;
}

bool ScreenSurface::active(bool redirected)
{
    if (d->broken || !d->widget->testAttribute(Qt::WA_PaintOnScreen) || redirected)
        return false;
    if (!d->c)
        d->c = x11Connection();
    if (!d->c || d->widget->devicePixelRatio() != 1.0) {
        d->fallBack("the display is scaled or not an X11 display");
        return false;
    }
    const auto w = xcb_window_t(d->widget->winId());
    if (w != d->window) {
        d->window = w;
        d->windowTakesRgb32 = d->checkWindow(w);
    }
    if (!d->windowTakesRgb32) {
        d->fallBack("its window's pixels are not laid out as 32-bit RGB words");
        return false;
    }
    return true;
}

QImage* ScreenSurface::begin(const QSize& size, QImage::Format format)
{
    Buffer& b = d->buffers[d->next];
    d->waitFence(b);
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    if (b.bytes < bytes && !d->allocate(b, bytes)) {
        d->fallBack("the X server does not take shared memory from it");
        return nullptr;
    }
    d->begun = d->next;
    Q_ASSERT(format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
    d->image = QImage(b.data, size.width(), size.height(), stride, format);
    return &d->image;
}

void ScreenSurface::present(const QPoint& at, const QRegion& black)
{
    if (d->begun < 0)
        return;
    Buffer& b = d->buffers[d->begun];
    d->begun = -1;
    const xcb_window_t w = d->window;
    d->ensureGc(w);
    if (!black.isEmpty()) {
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : black)
            rects.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        xcb_poly_fill_rectangle(d->c, w, d->gc, uint32_t(rects.size()), rects.data());
    }
    const auto width = uint16_t(d->image.width());
    const auto height = uint16_t(d->image.height());
    xcb_shm_put_image(d->c, w, d->gc, width, height, 0, 0, width, height, int16_t(at.x()),
                      int16_t(at.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, b.segment, 0);
    outbox().add(d->c, &b);
    d->image = QImage();
    d->next = (d->next + 1) % kBuffers;
}
