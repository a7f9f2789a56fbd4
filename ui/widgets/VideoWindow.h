#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class SampleGrabber;

// The video area's renderer: paints the newest frame of the grabber, aspect kept on black,
// and blends the overlay bitmap over the picture as a mixing renderer would. It asks the
// grabber for frames at the size it shows them, so that a frame is copied, not scaled, and
// a new frame repaints the picture only. It paints as every widget does, through the window's
// backing store: no window of its own while it sits in its panel, so a window manager never
// sees it move. It can leave its panel for the whole screen, as a top-level window made
// afresh each time, and come back.
class VideoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit VideoWindow(QWidget* parent);

    void attachGrabber(SampleGrabber* grabber);

    // The mixer request: the bitmap is stretched over the whole picture, `key` pixels are
    // transparent and the rest blended at `alpha`. The window keeps its own copy.
    void setAlphaBitmap(const QImage& bitmap, const QColor& key, double alpha);
    void clearAlphaBitmap();
    bool hasAlphaBitmap() const { return !m_overlay.isNull(); }

    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool on);

    // Where the picture lies inside the window for a frame of `frame` size.
    QRect pictureRect(const QSize& frame) const;

Q_SIGNALS:
    void doubleClicked();
    // A new frame is to be painted, in this turn of the event loop.
    void pictureUpdated();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void onFrameReady();
    void askShownSize();
    void notePainted();
    void ensureScaledOverlay(const QSize& size);
    QPointer<SampleGrabber> m_grabber;
    QImage m_overlay;       // premultiplied ARGB, ready to blend
    QImage m_scaledOverlay; // m_overlay stretched to the picture's current size
    QRect m_overlayBounds;  // where m_scaledOverlay is not fully transparent
    QSize m_frameSize;      // the size of the frames the grabber last told of
    bool m_painted = false; // a frame of the current run has been painted
    bool m_fullScreen = false;
    QPointer<QWidget> m_homeParent;
    QRect m_homeGeometry;
};
