#include "ui/widgets/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace
{
// A manager that frames a window does so as it maps it, within a second or two even on a busy
// machine; one that has not by then does not frame it at all.
constexpr int kFramingDeadlineMs = 5000;

// Watches a window while its frame becomes known, and places it again each time the frame it
// learns differs from the one it was placed with: Qt may measure a frame half made (against a
// size the manager has not caught up with) before the manager says what it is. A manager that
// keeps the window where it asked to be tells the window nothing else (its own place and size
// stay as they were): the news is the frame, looked at whenever the window is exposed, moved
// or resized. The user's moves leave the frame as it is, so they are never undone.
class FramingWatch final : public QObject
{
public:
    FramingWatch(QWidget* window, std::function<void()> place)
        : QObject(window), m_window(window), m_place(std::move(place))
    {
        // The native window, made now if the window was never shown, gets the exposures.
        window->winId();
        m_native = window->windowHandle();
        window->installEventFilter(this);
        if (m_native)
            m_native->installEventFilter(this);
        QTimer::singleShot(kFramingDeadlineMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((watched == m_window || watched == m_native) &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose)) {
            const QMargins frame = placement::frameMargins(m_window);
            if (!frame.isNull() && frame != m_placedWith) {
                m_placedWith = frame;
                m_place();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QPointer<QWindow> m_native;
    std::function<void()> m_place;
    QMargins m_placedWith; // the frame the window was last placed with
};
} // namespace

QMargins placement::frameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // A side below nothing is a frame measured half made: not known yet.
    const bool whole =
        frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
    return whole ? frame : QMargins();
}

void placement::placeNowAndWhenFramed(QWidget* window, std::function<void()> place)
{
    place();
    if (frameMargins(window).isNull())
        new FramingWatch(window, std::move(place));
}

void placement::keepOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect outer = window->frameGeometry();
    if (room.contains(outer.center()))
        return;
    const int x = std::clamp(outer.left(), room.left(),
                             std::max(room.left(), room.right() - outer.width() + 1));
    const int y = std::clamp(outer.top(), room.top(),
                             std::max(room.top(), room.bottom() - outer.height() + 1));
    window->move(x, y);
}
