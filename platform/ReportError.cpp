/*
 * A report routine that keeps nothing, and the joining of report texts.
 */
#include "platform/ReportError.h"

void ReportError(const QString& text) noexcept
{
    (void)text;
}

QString ErrorReportText(const char* prefix, const char* what)
{
    // A null failure text leaves only the prefix.
    return QString::fromUtf8(prefix) + QString::fromUtf8(what ? what : "");
}
