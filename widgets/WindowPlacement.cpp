#include "widgets/WindowPlacement.h"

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
// A manager that frames a window does so as it maps it; one that has not within this time
// does not frame it at all.
constexpr int kFramingDeadlineMs = 3000;

// Watches a window until its frame is known, then places it once more. A manager that keeps
// the window where it asked to be tells nothing to the window itself (its own place and size
// stay as they were): the news is the frame, and the window is looked at as the server shows
// it (exposed), moves or resizes.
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
        if ((watched == m_window || watched == m_native) && m_place &&
            (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose) &&
            !placement::frameMargins(m_window).isNull()) {
            // Once: later moves are the user's.
            auto place = std::exchange(m_place, {});
            deleteLater();
            place();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QPointer<QWindow> m_native;
    std::function<void()> m_place;
};
} // namespace

QMargins placement::frameMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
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
