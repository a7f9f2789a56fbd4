#include "core/library/RecordingFolder.h"

#include "core/platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace recfolder
{

bool ForceFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    QString bare = path;
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    if (bare.size() < 3 || bare == QStringLiteral("/"))
        return true;
    if (QFileInfo(bare).isDir())
        return true;
    // mkpath makes the missing parents too; its failure is deliberately not reported.
    QDir().mkpath(bare);
    return true;
}

QString DrivePart(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
}

QStringList LogicalDriveRoots()
{
    return {QStringLiteral("/")};
}

bool DriveExists(const QString& drive)
{
    const QString wanted = text::asciiUpper(text::trimLow(drive));
    if (wanted.isEmpty())
        return false;
    for (const QString& root : LogicalDriveRoots())
        if (text::asciiUpper(root) == wanted)
            return true;
    return false;
}

bool RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse a replacement by itself: link() never replaces, so a
    // new link followed by removing the old name is a move that cannot clobber anything.
    if (::link(src.constData(), dst.constData()) != 0)
        return false;
    if (::unlink(src.constData()) != 0) {
        ::unlink(dst.constData());
        return false;
    }
    return true;
}

bool CanWriteInto(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // access() answers for permissions, ACLs and read-only mounts alike.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace recfolder
