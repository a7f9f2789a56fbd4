/*
 * Polls the active modal widget every 20 ms and rejects it when it is a QDialog, counting each
 * rejection.
 */
#include "tests/support/Dialogs.h"

namespace testsupport
{
ModalDismisser::ModalDismisser()
{
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++m_dismissed;
            dialog->reject();
        }
    });
    m_poll.start(20);
}
} // namespace testsupport
