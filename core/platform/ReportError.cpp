#include "core/platform/ReportError.h"

#include "core/platform/Logging.h"

void ReportError(const QString& text) noexcept
{
    // Nothing is shown or raised; the report is only written down.
    try {
        qCWarning(lcApp).noquote() << text;
    } catch (...) {
    }
}

QString ErrorReportText(const char* prefix, const char* what)
{
    return QString::fromUtf8(prefix) + QString::fromUtf8(what ? what : "");
}
