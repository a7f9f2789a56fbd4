#pragma once
// Answers for the modal dialogs that commands open, as a user gives them.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace testsupport
{

// While it lives, every modal dialog is answered with its cancel as soon as its loop runs.
class ModalDismisser
{
public:
    ModalDismisser();
    int dismissed() const { return m_dismissed; }

private:
    QTimer m_poll;
    int m_dismissed = 0;
};

// Runs `answer` on the next modal dialog of type T once its loop runs. A dialog still open
// after `timeoutMs` is rejected, so that a broken test fails instead of hanging.
template <typename T> void whenModal(std::function<void(T*)> answer, int timeoutMs = 20000)
{
    auto* poll = new QTimer;
    auto* answered = new QPointer<QDialog>;
    QObject::connect(poll, &QTimer::timeout, [poll, answered, answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        *answered = dialog;
        answer(dialog);
    });
    poll->start(10);
    QTimer::singleShot(timeoutMs, [answered] {
        if (*answered && (*answered)->isVisible())
            (*answered)->reject();
        delete answered;
    });
}

} // namespace testsupport
