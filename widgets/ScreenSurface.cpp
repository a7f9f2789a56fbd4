#include "widgets/ScreenSurface.h"

#include "platform/Logging.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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

// The display Qt talks to, for a connection of our own to the same server.
QByteArray displayName()
{
    if (qGuiApp)
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (Display* display = x11->display())
                return QByteArray(XDisplayString(display));
    return qgetenv("DISPLAY");
}

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pictures that may wait for the stream's next frame, when one went out this recently.
constexpr qint64 kStreamBeatNs = 50'000'000;
// How long they wait for it at most.
constexpr int kSendLaterMs = 60;
} // namespace

// The program's own connection to the X server, shared by every output: xcb serialises the
// threads' requests, and a picture sent without a flush goes out with the next one that is
// flushed, the stream's next frame above all, so the server wakes once for both.
struct ScreenConnection {
    xcb_connection_t* c = nullptr;
    std::atomic<qint64> streamSentAt{0}; // when the stream last flushed, steady ns
    std::atomic<bool> reportedError{false};

    ScreenConnection()
    {
        const QByteArray name = displayName();
        c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
        if (xcb_connection_has_error(c))
            qCWarning(lcApp) << "no connection of its own to the X server" << name;
    }
    ~ScreenConnection() { xcb_disconnect(c); }
    bool broken() const { return xcb_connection_has_error(c) != 0; }

    static std::shared_ptr<ScreenConnection> get()
    {
        static QMutex lock;
        static std::weak_ptr<ScreenConnection> shared;
        QMutexLocker locker(&lock);
        std::shared_ptr<ScreenConnection> connection = shared.lock();
        if (!connection) {
            connection = std::make_shared<ScreenConnection>();
            shared = connection;
        }
        return connection;
    }

    // Errors of requests nobody waits for arrive as events. A window destroyed while a
    // picture was on its way (the widget changed windows) is the expected one.
    void drainEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
            if (event->response_type == 0 && !reportedError.exchange(true))
                qCDebug(lcApp) << "a picture's request was refused by the X server, error"
                               << reinterpret_cast<xcb_generic_error_t*>(event)->error_code
                               << "(reported once)";
            std::free(event);
        }
    }
};

struct ScreenOutput::Impl {
    QMutex lock;
    std::shared_ptr<ScreenConnection> connection;
    xcb_connection_t* c = nullptr;
    bool failed = false;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    xcb_window_t gcWindow = 0;
    std::array<Buffer, kBuffers> buffers;
    int next = 0;

    void waitFence(Buffer& b)
    {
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

    void release(Buffer& b)
    {
        if (b.fenced)
            xcb_discard_reply(c, b.fence);
        b.fenced = false;
        if (b.segment)
            xcb_shm_detach(c, b.segment);
        b.segment = 0;
        if (b.data)
            munmap(b.data, b.bytes);
        b.data = nullptr;
        b.bytes = 0;
    }

    bool allocate(Buffer& b, size_t bytes)
    {
        release(b);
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
        // Over a connection that cannot pass descriptors (a remote display) the connection
        // itself breaks, and no error comes back.
        if (error || xcb_connection_has_error(c)) {
            b.segment = 0;
            release(b);
            return false;
        }
        return true;
    }

    void ensureGc()
    {
        if (gc && gcWindow == window)
            return;
        if (gc)
            xcb_free_gc(c, gc);
        gc = xcb_generate_id(c);
        // Black is pixel 0 in the layouts taken; no exposure events for the copies.
        const uint32_t values[] = {0, 0};
        xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        gcWindow = window;
    }
};

ScreenOutput::ScreenOutput() : d(std::make_unique<Impl>())
{
    d->connection = ScreenConnection::get();
    d->c = d->connection->c;
    d->failed = d->connection->broken();
}

ScreenOutput::~ScreenOutput()
{
    if (d->failed || d->connection->broken()) {
        for (Buffer& b : d->buffers)
            if (b.data)
                munmap(b.data, b.bytes);
        return;
    }
    // The connection outlives this output: what the server holds for it is given back.
    for (Buffer& b : d->buffers)
        d->release(b);
    if (d->gc)
        xcb_free_gc(d->c, d->gc);
    xcb_flush(d->c);
}

bool ScreenOutput::failed() const
{
    QMutexLocker locker(&d->lock);
    return d->failed;
}

bool ScreenOutput::setWindow(unsigned int window)
{
    QMutexLocker locker(&d->lock);
    d->window = window;
    if (d->failed || !window)
        return false;
    xcb_connection_t* c = d->c;
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A window this connection cannot see is on another server: nothing is put there.
    return geometry && attributes && takesRgb32(c, geometry->depth, attributes->visual);
}

ScreenOutput::Sent ScreenOutput::put(const QSize& size, QImage::Format format, const QPoint& at,
                                     const QRegion& black, const ScreenSurface::Paint& paint,
                                     Send send)
{
    Q_ASSERT(format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
    QMutexLocker locker(&d->lock);
    if (d->failed || !d->window)
        return Sent::Failed;
    xcb_connection_t* c = d->c;
    Buffer* b = nullptr;
    if (!size.isEmpty()) {
        b = &d->buffers[d->next];
        d->waitFence(*b);
        const qsizetype stride = qsizetype(size.width()) * 4;
        const size_t bytes = size_t(stride) * size_t(size.height());
        if (b->bytes < bytes && !d->allocate(*b, bytes)) {
            d->failed = true;
            return Sent::Failed;
        }
        QImage image(b->data, size.width(), size.height(), stride, format);
        paint(image);
    }
    d->ensureGc();
    if (!black.isEmpty()) {
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : black)
            rects.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        xcb_poly_fill_rectangle(c, d->window, d->gc, uint32_t(rects.size()), rects.data());
    }
    if (b) {
        const auto width = uint16_t(size.width());
        const auto height = uint16_t(size.height());
        xcb_shm_put_image(c, d->window, d->gc, width, height, 0, 0, width, height, int16_t(at.x()),
                          int16_t(at.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, b->segment, 0);
        b->fence = xcb_get_input_focus(c).sequence;
        b->fenced = true;
        d->next = (d->next + 1) % kBuffers;
    }
    Sent sent = Sent::Sent;
    const qint64 now = nowNs();
    if (send == Send::WithStream && now - d->connection->streamSentAt.load() < kStreamBeatNs) {
        sent = Sent::Waiting;
    } else {
        xcb_flush(c);
        if (send == Send::Stream)
            d->connection->streamSentAt.store(now);
    }
    d->connection->drainEvents();
    return sent;
}

void ScreenOutput::send()
{
    xcb_flush(d->c);
}

ScreenSurface::ScreenSurface(QWidget* widget) : m_widget(widget) {}

ScreenSurface::~ScreenSurface()
{
    if (m_output)
        m_output->send(); // nothing put stays behind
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

void ScreenSurface::fallBack(const char* why)
{
    qCWarning(lcApp) << m_widget->objectName() << "is painted through the window:" << why;
    m_broken = true;
    if (m_output)
        m_output->setWindow(0);
    m_output.reset();
    m_widget->setAttribute(Qt::WA_PaintOnScreen, false);
    m_widget->update();
}

bool ScreenSurface::active(bool redirected)
{
    if (m_broken || !m_widget->testAttribute(Qt::WA_PaintOnScreen) || redirected)
        return false;
    // The platform stays what it was; the scale may change with the screen.
    static const bool x11 = x11Connection() != nullptr;
    if (m_widget->devicePixelRatio() != 1.0 || !x11) {
        fallBack("the display is scaled or not an X11 display");
        return false;
    }
    const auto w = xcb_window_t(m_widget->winId());
    if (!m_output || m_window != w) {
        m_window = w;
        // Pictures still on their way to the old window stay with the old output.
        if (m_output)
            m_output->setWindow(0);
        m_output = std::make_shared<ScreenOutput>();
        if (!m_output->setWindow(w)) {
            fallBack(m_output->failed()
                         ? "no connection of its own to the X server"
                         : "its window's pixels are not laid out as 32-bit RGB words");
            return false;
        }
    }
    return true;
}

bool ScreenSurface::put(const QSize& size, QImage::Format format, const QPoint& at,
                        const QRegion& black, const Paint& paint, bool withStream)
{
    const ScreenOutput::Sent sent =
        m_output
            ? m_output->put(size, format, at, black, paint,
                            withStream ? ScreenOutput::Send::WithStream : ScreenOutput::Send::Now)
            : ScreenOutput::Sent::Failed;
    if (sent == ScreenOutput::Sent::Failed) {
        fallBack("the X server does not take shared memory from it");
        return false;
    }
    if (sent == ScreenOutput::Sent::Waiting) {
        if (!m_sendLater) {
            m_sendLater = std::make_unique<QTimer>();
            m_sendLater->setSingleShot(true);
            QObject::connect(m_sendLater.get(), &QTimer::timeout, [this] {
                if (m_output)
                    m_output->send();
            });
        }
        // A few frames' time: if they stopped, the picture goes on its own.
        m_sendLater->start(kSendLaterMs);
    }
    return true;
}

std::shared_ptr<ScreenOutput> ScreenSurface::output() const
{
    return m_output;
}
