#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class SampleGrabber;
class ScreenSurface;
struct FrameStage;

// The video area's renderer: paints the newest frame of the grabber, aspect kept on black,
// and blends the overlay bitmap over the picture as a mixing renderer would. It asks the
// grabber for frames at the size it shows them, so that a frame is copied, not scaled, and
// a new frame repaints the picture only. Where it paints on an X11 screen directly, the
// frames of a picture that keeps its place go to the screen from the streaming thread, as a
// video sink puts them, and the GUI thread paints only what else changes (a new size, the
// caption, an exposed window). It can leave its panel for the whole screen and come back.
class VideoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit VideoWindow(QWidget* parent);
    ~VideoWindow() override;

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
    void hideEvent(QHideEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    QPaintEngine* paintEngine() const override;

private:
    void onFrameReady();
    void askShownSize();
    void notePainted();
    void ensureScaledOverlay(const QSize& size);
    void paintThroughSurface(const QImage& frame, const QRect& target, const QRect& exposed);
    // The streaming thread puts the frames on the screen itself from now on, at `target`,
    // until the picture's place, window or caption changes (disarmStage()).
    void armStage(const QRect& target);
    void disarmStage();

    std::unique_ptr<ScreenSurface> m_surface;
    std::shared_ptr<FrameStage> m_stage; // shared with the streaming thread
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
