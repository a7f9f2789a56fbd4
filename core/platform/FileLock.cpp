/*
 * Holds a flock through an open descriptor: tryLock opens and locks without waiting, and the lock
 * lasts until release, destruction or move-assignment closes the descriptor, while a move hands
 * the descriptor over and leaves the source unheld.
 */
#include "core/platform/FileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

FileLock::~FileLock()
{
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // Drops any lock this object held before taking over the other's.
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock FileLock::tryLock(const QString& path, bool create)
{
    FileLock lock;
    const QByteArray name = QFile::encodeName(path);
    // Read access is enough for flock, and never truncates what is there.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    const int fd = ::open(name.constData(), flags, 0666);
    if (fd < 0)
        return lock;
    // LOCK_NB makes a file locked elsewhere fail at once instead of blocking.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return lock;
    }
    lock.m_fd = fd;
    return lock;
}

bool FileLock::identity(quint64& device, quint64& inode) const
{
    struct stat st {
    };
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

void FileLock::release()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}
