#include "core/platform/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The temporary file has one fixed name, so a writer killed half way leaves at most that one
// file, which the next write takes over; a random name per write would let such leftovers
// pile up beside the file.
bool replaceFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo link(path);
    const QString target = link.isSymLink() ? link.symLinkTarget() : path;
    const QByteArray name = QFile::encodeName(target);
    const QByteArray temp = name + ".writing";
    struct stat old = {};
    const bool existed = ::stat(name.constData(), &old) == 0;
    const mode_t mode = existed ? (old.st_mode & 07777) : 0666;
    // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          existed ? 0600 : 0666);
    if (fd < 0)
        return false;
    bool ok = existed ? ::fchmod(fd, mode) == 0 : true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.constData(), name.constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}
