#include "ui/widgets/VideoWindow.h"

#include "core/media/Caption.h"
#include "core/media/SampleGrabber.h"
#include "core/platform/Logging.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <chrono>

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

} // namespace

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoWindow1"));
    // Every pixel of a repaint is painted: the picture, and black bars where it is not.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void VideoWindow::attachGrabber(SampleGrabber* grabber)
{
    if (m_grabber)
        disconnect(m_grabber, nullptr, this, nullptr);
    m_grabber = grabber;
    if (grabber)
        connect(grabber, &SampleGrabber::frameReady, this, &VideoWindow::onFrameReady);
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
        askShownSize();
        update();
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
    QWidget::resizeEvent(event);
    askShownSize();
}

void VideoWindow::setAlphaBitmap(const QImage& bitmap, const QColor& key, double alpha)
{
    m_overlay = media::blendableOverlay(bitmap, key, alpha);
    m_scaledOverlay = QImage();
    update();
}

void VideoWindow::clearAlphaBitmap()
{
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
    QImage frame = m_grabber ? m_grabber->shownImage() : QImage();
    QPainter painter(this);
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        m_painted = false;
        return;
    }
    notePainted();
    const QRect target = pictureRect(m_frameSize.isEmpty() ? frame.size() : m_frameSize);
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
