#include "widgets/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace
{
// A manager that frames a window does so as it maps it; one that has not within this time
// does not frame it at all.
constexpr int kFramingDeadlineMs = 3000;

// Watches a window's moves and resizes until its frame is known, then places it once more.
class FramingWatch final : public QObject
{
public:
    FramingWatch(QWidget* window, std::function<void()> place)
        : QObject(window), m_window(window), m_place(std::move(place))
    {
        window->installEventFilter(this);
        QTimer::singleShot(kFramingDeadlineMs, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && m_place &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            !placement::frameMargins(m_window).isNull()) {
            // Once: later moves are the user's.
            auto place = std::exchange(m_place, {});
            m_window->removeEventFilter(this);
            deleteLater();
            place();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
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
