#include "media/VideoWindow.h"

#include "media/Caption.h"
#include "media/SampleGrabber.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoWindow1"));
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
        connect(grabber, &SampleGrabber::frameReady, this, qOverload<>(&QWidget::update));
    update();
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

void VideoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage frame = m_grabber ? m_grabber->currentImage() : QImage();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect target = pictureRect(frame.size());
    // Black bars only where the picture does not cover.
    QRegion bars(rect());
    bars -= target;
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);
    painter.drawImage(target, frame);
    if (!m_overlay.isNull()) {
        // Stretched over the whole picture, unsmoothed. The stretch is made once per picture
        // size rather than at every frame.
        if (m_scaledOverlay.size() != target.size())
            m_scaledOverlay =
                m_overlay.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter.drawImage(target.topLeft(), m_scaledOverlay);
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
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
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
