#include "core/platform/Shell.h"

#include <QProcess>

void XdgShell::open(const QString& target)
{
    // "--" is not understood by xdg-open; a target that starts with "-" is made a path that
    // cannot be mistaken for an option instead.
    QString arg = target;
    if (arg.startsWith(QLatin1Char('-')))
        arg.prepend(QStringLiteral("./"));
    QProcess::startDetached(QStringLiteral("xdg-open"), {arg});
}
