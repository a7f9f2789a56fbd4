#pragma once

#include <QString>

// An advisory lock (flock) on a file, held while the object lives. A recording holds one on
// the file it writes, so that nothing else — the repair of killed recordings, in this or in
// another running copy of the program — touches a file that is still being written.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens `path` (creating it when `create` is set) and takes the lock without waiting.
    // The returned lock is not held when the file cannot be opened or someone else holds it.
    static FileLock tryLock(const QString& path, bool create);

    bool held() const { return m_fd >= 0; }
    // Device and inode of the locked file, to tell whether its path still leads to it.
    bool identity(quint64& device, quint64& inode) const;
    void release();

private:
    int m_fd = -1;
};
