#pragma once

#include <QApplication>

#include <functional>

class QKeyEvent;

// A window that sees every key before the control that has the focus, as a form with key
// preview does.
//
// Qt hands a key from the focused control up through its parents until one accepts it; an
// event filter sees the same event again at every step, and telling the steps apart by the
// event's address fails as soon as Qt reuses an address for the next key. The application
// object instead offers each delivery of a key to the previewers once, before it starts:
// one call per key, whatever happens to it afterwards.
namespace keypreview
{
// `receiver` is the widget the key is delivered to (the focused control, or the widget a
// key was sent to). The previewer is forgotten when `owner` is destroyed.
using Previewer = std::function<void(QWidget* receiver, QKeyEvent* event)>;
void install(QObject* owner, Previewer previewer);

// Called by the application object at the start of every delivery.
void offer(QObject* receiver, QEvent* event);
} // namespace keypreview

// The application object of every window of ours: it offers keys to the previewers.
class PreviewingApplication : public QApplication
{
    Q_OBJECT

public:
    PreviewingApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
