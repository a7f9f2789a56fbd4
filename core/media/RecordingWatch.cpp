#include "core/media/RecordingWatch.h"

#include "core/platform/DiskSpace.h"
#include "core/platform/Logging.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace
{
constexpr int kIntervalMs = 1000;
constexpr qint64 kMiB = 1024 * 1024;
// The multiplexer keeps 16–24 bytes of index per packet until the end: about a hundred
// sound packets and thirty pictures a second, 8 KiB a second in all with room to spare.
constexpr qint64 kIndexPerSecond = 8 * 1024;
constexpr qint64 kBaseReserve = 32 * kMiB;
// A recording refused at its start is better than one stopped a second after it.
constexpr qint64 kStartHeadroom = 16 * kMiB;
} // namespace

RecordingWatch::RecordingWatch(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RecordingWatch::check);
}

qint64 RecordingWatch::reserveFor(qint64 seconds)
{
    return kBaseReserve + std::max<qint64>(seconds, 0) * kIndexPerSecond;
}

qint64 RecordingWatch::neededToStart()
{
    return reserveFor(0) + kStartHeadroom;
}

void RecordingWatch::start(const QString& path, quint64 device, quint64 inode)
{
    m_path = path;
    m_device = device;
    m_inode = inode;
    m_running.start();
    m_timer.start();
}

void RecordingWatch::stop()
{
    m_timer.stop();
    m_path.clear();
}

void RecordingWatch::check()
{
    if (!m_timer.isActive())
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    struct stat st {
    };
    const bool reachable = ::stat(QFile::encodeName(m_path).constData(), &st) == 0;
    Problem found = Problem::LowSpace;
    if (!reachable || st.st_dev != m_device || st.st_ino != m_inode) {
        // A folder unmounted lazily leaves its mount point behind: a folder of that name
        // is there, but on another device than the recording.
        struct stat dir {
        };
        const bool folderThere = ::stat(QFile::encodeName(folder).constData(), &dir) == 0 &&
                                 S_ISDIR(dir.st_mode) && dir.st_dev == m_device;
        found = folderThere ? Problem::FileGone : Problem::FolderGone;
    } else {
        const std::optional<qint64> free = diskspace::freeBytes(folder);
        const qint64 reserve = reserveFor(m_running.elapsed() / 1000);
        if (!free || *free >= reserve)
            return;
        qCWarning(lcMedia) << "recording" << m_path << "stops:" << *free / kMiB
                           << "MiB left, it needs" << reserve / kMiB << "MiB to be completed";
    }
    if (found != Problem::LowSpace)
        qCWarning(lcMedia) << "recording" << m_path << "stops:"
                           << (found == Problem::FolderGone ? "its folder is gone"
                                                            : "its file was moved or deleted");
    m_timer.stop();
    Q_EMIT problem(found);
}
