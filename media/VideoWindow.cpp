#include "media/VideoWindow.h"

#include "media/Caption.h"
#include "media/SampleGrabber.h"
#include "platform/Logging.h"
#include "widgets/ScreenSurface.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMutex>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// The smallest rectangle holding every pixel of `image` that is not fully transparent.
QRect opaqueBounds(const QImage& image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A frame the pipeline scaled to the picture's size, copied as it is, and the caption.
void composeFrame(QImage& out, const QImage& frame, const QImage& overlay,
                  const QRect& overlayBounds)
{
    const size_t line = size_t(out.width()) * 4;
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(y), frame.constScanLine(y), line);
    if (!overlay.isNull() && !overlayBounds.isEmpty()) {
        QPainter painter(&out);
        painter.drawImage(overlayBounds.topLeft(), overlay, overlayBounds);
    }
}
} // namespace

// What the streaming thread needs to put a frame on the screen without the GUI thread, as a
// video sink does: the window's output, the picture's place and the caption. Plain data,
// never a widget. The lock is held while a frame is put, so once the GUI thread has disarmed
// the stage no frame of the old arrangement can follow its own painting.
struct FrameStage {
    QMutex lock;
    std::shared_ptr<ScreenOutput> output; // null: the GUI thread paints every frame
    QRect target;
    QImage overlay; // the caption stretched to the target's size, or null
    QRect overlayBounds;

    // streaming thread
    bool present(const QImage& frame)
    {
        QMutexLocker locker(&lock);
        if (!output || frame.size() != target.size() || frame.format() != QImage::Format_RGB32)
            return false;
        return output->put(
                   target.size(), QImage::Format_RGB32, target.topLeft(), QRegion(),
                   [&](QImage& out) { composeFrame(out, frame, overlay, overlayBounds); },
                   ScreenOutput::Send::Stream) != ScreenOutput::Sent::Failed;
    }
};

VideoWindow::VideoWindow(QWidget* parent)
    : QWidget(parent), m_surface(std::make_unique<ScreenSurface>(this)),
      m_stage(std::make_shared<FrameStage>())
{
    setObjectName(QStringLiteral("VideoWindow1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each frame then goes to the screen on its own, not through a repaint of the window.
    ScreenSurface::paintOnScreen(this);
    setFocusPolicy(Qt::ClickFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

VideoWindow::~VideoWindow()
{
    if (m_grabber)
        m_grabber->setFrameHook({});
}

QPaintEngine* VideoWindow::paintEngine() const
{
    return nullptr; // painting on screen goes through the surface, never an engine of ours
}

void VideoWindow::attachGrabber(SampleGrabber* grabber)
{
    if (m_grabber) {
        disconnect(m_grabber, nullptr, this, nullptr);
        m_grabber->setFrameHook({});
    }
    disarmStage();
    m_grabber = grabber;
    if (grabber) {
        connect(grabber, &SampleGrabber::frameReady, this, &VideoWindow::onFrameReady);
        grabber->setFrameHook(
            [stage = m_stage](const QImage& frame) { return stage->present(frame); });
    }
    m_frameSize = QSize();
    askShownSize();
    update();
}

void VideoWindow::onFrameReady()
{
    const QSize frame = m_grabber ? m_grabber->frameSize() : QSize();
    if (!m_grabber || !m_grabber->hasFrame())
        m_painted = false; // the next frame painted is the first of a new run
    if (frame != m_frameSize || frame.isEmpty()) {
        // A new picture size (or none): the bars change, and the pipeline is told the size.
        m_frameSize = frame;
        disarmStage();
        askShownSize();
        update();
    } else if (m_grabber->newestPresented()) {
        notePainted(); // on the screen already, put there by the streaming thread
    } else {
        update(pictureRect(frame));
    }
    Q_EMIT pictureUpdated();
}

void VideoWindow::askShownSize()
{
    if (!m_grabber)
        return;
    const QRect target = pictureRect(m_frameSize);
    m_grabber->setShownSize(target.isEmpty() ? QSize() : target.size() * devicePixelRatio());
}

void VideoWindow::resizeEvent(QResizeEvent* event)
{
    disarmStage();
    QWidget::resizeEvent(event);
    askShownSize();
}

void VideoWindow::setAlphaBitmap(const QImage& bitmap, const QColor& key, double alpha)
{
    disarmStage();
    m_overlay = media::blendableOverlay(bitmap, key, alpha);
    m_scaledOverlay = QImage();
    update();
}

void VideoWindow::clearAlphaBitmap()
{
    disarmStage();
    m_overlay = QImage();
    m_scaledOverlay = QImage();
    update();
}

QRect VideoWindow::pictureRect(const QSize& frame) const
{
    if (frame.isEmpty())
        return {};
    const QSize fitted = frame.scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoWindow::notePainted()
{
    if (m_painted)
        return;
    m_painted = true;
    // Read by bench/display_bench.py against the time it started the program.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    qCDebug(lcMedia).noquote() << "first frame painted at"
                               << QString::number(std::chrono::duration<double>(now).count(), 'f',
                                                  3);
}

void VideoWindow::ensureScaledOverlay(const QSize& size)
{
    // Stretched over the whole picture, unsmoothed. The stretch is made once per picture
    // size rather than at every frame, and only its visible part is blended.
    if (m_scaledOverlay.size() != size) {
        m_scaledOverlay = m_overlay.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_overlayBounds = opaqueBounds(m_scaledOverlay);
    }
}

void VideoWindow::paintEvent(QPaintEvent* event)
{
    const bool onScreen = m_surface->active(redirected(nullptr) != nullptr);
    QImage frame = m_grabber ? m_grabber->shownImage() : QImage();
    const QRect target =
        frame.isNull() ? QRect() : pictureRect(m_frameSize.isEmpty() ? frame.size() : m_frameSize);
    if (onScreen) {
        paintThroughSurface(frame, target, event->rect());
        return;
    }
    if (!redirected(nullptr))
        disarmStage(); // painted the plain way from now on
    QPainter painter(this);
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        m_painted = false;
        return;
    }
    notePainted();
    // Black bars only where the picture does not cover, and only when they are to be painted.
    if (!target.contains(event->rect())) {
        QRegion bars(rect());
        bars -= target;
        for (const QRect& r : bars)
            painter.fillRect(r, Qt::black);
    }
    const qreal ratio = devicePixelRatio();
    if (frame.size() == target.size() * ratio) {
        // The pipeline scaled it already: a plain copy.
        frame.setDevicePixelRatio(ratio);
        painter.drawImage(target.topLeft(), frame);
    } else {
        // A frame from before the last resize, or one that nobody scaled.
        painter.drawImage(target, frame);
    }
    if (!m_overlay.isNull()) {
        ensureScaledOverlay(target.size());
        if (!m_overlayBounds.isEmpty())
            painter.drawImage(target.topLeft() + m_overlayBounds.topLeft(), m_scaledOverlay,
                              m_overlayBounds);
    }
}

void VideoWindow::paintThroughSurface(const QImage& frame, const QRect& target,
                                      const QRect& exposed)
{
    if (frame.isNull() || target.isEmpty()) {
        disarmStage();
        m_painted = false;
        m_surface->put(QSize(), QImage::Format_RGB32, QPoint(), QRegion(rect()), {});
        return;
    }
    QRegion bars;
    if (!target.contains(exposed))
        bars = QRegion(rect()) - target;
    if (!m_overlay.isNull())
        ensureScaledOverlay(target.size());
    const bool scaled = frame.size() == target.size() && frame.format() == QImage::Format_RGB32;
    const bool put = m_surface->put(
        target.size(), QImage::Format_RGB32, target.topLeft(), bars, [&](QImage& out) {
            if (scaled) {
                composeFrame(out, frame, m_overlay.isNull() ? QImage() : m_scaledOverlay,
                             m_overlayBounds);
                return;
            }
            // A frame from before the last resize, or one that nobody scaled.
            QPainter painter(&out);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(out.rect(), frame);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (!m_overlay.isNull() && !m_overlayBounds.isEmpty())
                painter.drawImage(m_overlayBounds.topLeft(), m_scaledOverlay, m_overlayBounds);
        });
    if (!put)
        return; // painted through the window from now on
    notePainted();
    // Frames of this size go to the screen from the streaming thread from now on.
    if (scaled)
        armStage(target);
}

void VideoWindow::armStage(const QRect& target)
{
    QMutexLocker locker(&m_stage->lock);
    m_stage->output = m_surface->output();
    m_stage->target = target;
    m_stage->overlay = m_overlay.isNull() ? QImage() : m_scaledOverlay;
    m_stage->overlayBounds = m_overlayBounds;
}

void VideoWindow::disarmStage()
{
    QMutexLocker locker(&m_stage->lock);
    m_stage->output.reset();
    m_stage->overlay = QImage();
}

void VideoWindow::hideEvent(QHideEvent* event)
{
    disarmStage();
    QWidget::hideEvent(event);
}

void VideoWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    Q_EMIT doubleClicked();
}

void VideoWindow::keyPressEvent(QKeyEvent* event)
{
    // Alone on the screen the picture is the end of the key's way: the main window has
    // seen it already (key preview), and nothing above the picture is to get it.
    if (m_fullScreen) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoWindow::setFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    disarmStage(); // another window, another place
    m_fullScreen = on;
    if (on) {
        m_homeParent = parentWidget();
        m_homeGeometry = geometry();
        QScreen* home = screen();
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        // The whole screen it was on, also where no window manager answers the full-screen
        // request (a bare X server): the request alone leaves it at its old size.
        if (home)
            setGeometry(home->geometry());
        showFullScreen();
        activateWindow();
        setFocus();
    } else {
        // The window state outlives the reparenting unless it is cleared first.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        setParent(m_homeParent, Qt::Widget);
        if (m_homeParent && m_homeParent->layout())
            m_homeParent->layout()->addWidget(this);
        else
            setGeometry(m_homeGeometry);
        show();
    }
    update();
}
