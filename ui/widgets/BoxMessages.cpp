#include "ui/widgets/BoxMessages.h"

#include "core/platform/Maker.h"

#include <QMessageBox>

void BoxMessages::show(const QString& text)
{
    // Without a title Qt would put the executable's name there.
    QMessageBox::information(m_parent, QString::fromUtf8(maker::kProductName), text,
                             QMessageBox::Ok);
}
