/*
 * Reports the free space on a path's file system through statvfs.
 */
#include "core/platform/DiskSpace.h"

#include <QFile>

#include <sys/statvfs.h>

namespace diskspace
{
std::optional<qint64> freeBytes(const QString& path)
{
    struct statvfs fs {
    };
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}
} // namespace diskspace
