#pragma once
// The real program for a test: a copy in a folder of its own (it keeps its settings beside
// itself), with the browser library it loads from beside it.

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace mediatest
{
// The copy's path inside `folder`, or empty when the program cannot be copied there.
inline QString copyProgramInto(const QString& folder, const QString& program)
{
    const QString exe = folder + QStringLiteral("/vidorra");
    if (!QFile::copy(program, exe))
        return {};
    const QString browser = QStringLiteral("/libvidorra_web.so");
    QFile::copy(QFileInfo(program).path() + browser, folder + browser);
    return exe;
}
} // namespace mediatest
