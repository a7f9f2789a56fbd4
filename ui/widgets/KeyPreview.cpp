#include "ui/widgets/KeyPreview.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace
{
struct Entry {
    QPointer<QObject> owner;
    keypreview::Previewer previewer;
};

std::vector<Entry>& previewers()
{
    static std::vector<Entry> list;
    return list;
}
} // namespace

void keypreview::install(QObject* owner, Previewer previewer)
{
    previewers().push_back({owner, std::move(previewer)});
}

void keypreview::offer(QObject* receiver, QEvent* event)
{
    // A key from the window system first reaches the native window object, which forwards
    // it to the focused widget: only the delivery to a widget counts.
    if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
        return;
    auto& list = previewers();
    std::erase_if(list, [](const Entry& e) { return e.owner.isNull(); });
    // A previewer may open a window that installs another: walk a copy.
    const std::vector<Entry> now = list;
    for (const Entry& e : now) {
        if (e.owner)
            e.previewer(static_cast<QWidget*>(receiver), static_cast<QKeyEvent*>(event));
    }
}

PreviewingApplication::PreviewingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool PreviewingApplication::notify(QObject* receiver, QEvent* event)
{
    // QApplication::notify walks a key up through the parents itself, without coming back
    // here: this is the one place that sees each delivery once.
    if (event->type() == QEvent::KeyPress && receiver->isWidgetType()) {
        const QPointer<QObject> alive = receiver;
        keypreview::offer(receiver, event);
        // What the window did with the key may have closed the control it was meant for.
        if (!alive)
            return true;
    }
    return QApplication::notify(receiver, event);
}
