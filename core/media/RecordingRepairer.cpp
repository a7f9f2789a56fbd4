/*
 * Completes recordings that a killed run left unfinished, on a thread of its own, and keeps a note
 * of those that cannot be completed so they are skipped while they stay unchanged. start launches
 * a thread that runs repairAll, which first removes leftover repair copies, then loads the note,
 * stamps each file, hands it to avirepair::repair, updates the note by outcome and saves it once
 * at the end. A shared State carries the cancel and running flags between the object and its
 * thread; the destructor sets cancel and joins. The paths completed come back through the queued
 * finished signal.
 */
#include "core/media/RecordingRepairer.h"

#include "core/media/AviRepair.h"
#include "core/platform/FileLock.h"
#include "core/platform/Logging.h"
#include "core/platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaObject>

#include <sys/stat.h>

#include <atomic>
#include <optional>

namespace
{

constexpr char kNoteName[] = "unrepairable.txt";
constexpr char kNoteHeader[] =
    "# Recordings vidorra cannot complete, as they were when that was found; each is tried\n"
    "# again once its size or time changes. <size> <modification time, ns> <path>\n";

// A noted recording counts as unchanged only while both size and nanosecond modification time
// match, so a change in either makes it eligible again.
struct FileStamp {
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st {
    };
    // When stat fails there is no stamp, and the caller neither skips nor notes the file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return FileStamp{qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// One path on one line whatever bytes it holds.
QByteArray escaped(const QByteArray& raw)
{
    QByteArray out;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // '%' becomes "%25" and a newline "%0A"; spaces pass as they are, since the path is read
        // from its start to the end of the line.
        if (u == '%' || u < 0x20 || u == 0x7f)
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

// The recordings that could not be completed. A line it cannot read is dropped: at worst
// that recording is tried, and told about, once more.
class RepairNote
{
public:
    explicit RepairNote(QString path) : m_path(std::move(path))
    {
        QFile file(m_path);
        if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(' ');
            bool sizeOk = false;
            bool timeOk = false;
            const FileStamp stamp{fields.value(0).toLongLong(&sizeOk),
                                  fields.value(1).toLongLong(&timeOk)};
            // The path starts after two numbers and two spaces: "10 20 /a b" gives 2+2+2 = 6, and
            // mid(6) is "/a b". A line without a path has pathAt at or past its end and is
            // dropped.
            const qsizetype pathAt = fields.value(0).size() + fields.value(1).size() + 2;
            if (sizeOk && timeOk && pathAt < line.size())
                m_entries.insert(
                    QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(pathAt))), stamp);
            else
                m_changed = true;
        }
    }

    // An empty path means no note: nothing is loaded and save writes nothing.
    bool kept() const { return !m_path.isEmpty(); }
    bool holds(const QString& path, const FileStamp& stamp) const
    {
        const auto it = m_entries.constFind(path);
        return it != m_entries.constEnd() && *it == stamp;
    }
    void remember(const QString& path, const FileStamp& stamp)
    {
        if (!holds(path, stamp)) {
            m_entries.insert(path, stamp);
            m_changed = true;
        }
    }
    // remove is evaluated first, so it runs even when m_changed is already set.
    void forget(const QString& path) { m_changed = m_entries.remove(path) || m_changed; }

    // Written only when it changed; recordings that are gone go with it.
    void save()
    {
        if (!kept())
            return;
        QByteArray out = kNoteHeader;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            // Entries whose files are gone are left out and force a rewrite.
            if (!QFileInfo::exists(it.key())) {
                m_changed = true;
                continue;
            }
            out += QByteArray::number(it->size) + ' ' + QByteArray::number(it->mtimeNs) + ' ' +
                   escaped(QFile::encodeName(it.key())) + '\n';
        }
        // The text is built first because the existence check above can itself set m_changed.
        if (!m_changed)
            return;
        // An installed copy's settings folder may not exist before its first settings.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (!replaceFile(m_path, out))
            qCWarning(lcMedia) << "the note of recordings that cannot be completed cannot be "
                                  "written:"
                               << m_path;
        // Cleared even when writing failed, so a later save with no new change does not try again.
        m_changed = false;
    }

private:
    QString m_path;
    QMap<QString, FileStamp> m_entries; // by absolute path
    bool m_changed = false;
};

// What a repair that was itself killed left behind: its copy, no longer locked by anyone.
void removeLeftovers(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({QStringLiteral(".vidorra-repair-*.part")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        // A copy is removed only when its lock can be taken, so one still held by a repair in
        // progress stays.
        FileLock lock = FileLock::tryLock(path, false);
        if (lock.held() && QFile::remove(path))
            qCDebug(lcMedia) << "removed the copy of an unfinished repair:" << path;
    }
}

// Goes through `files`; the paths of those completed.
QStringList repairAll(const QString& folder, const QStringList& files, const QString& notePath,
                      const std::atomic<bool>& cancel)
{
    QStringList repaired;
    if (!folder.isEmpty())
        removeLeftovers(folder);
    RepairNote note(notePath);
    for (const QString& path : files) {
        if (cancel)
            break;
        // Normalised to the form the note keys use, so relative and absolute spellings of one file
        // meet.
        const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        // Taken before the attempt: a file that changes during it is tried again next time.
        const std::optional<FileStamp> stamp = stampOf(path);
        // Without a stamp the note cannot vouch for the file, so it is tried.
        if (stamp && note.holds(key, *stamp)) {
            qCDebug(lcMedia).noquote()
                << "left alone, it could not be completed before and has not changed:" << path;
            continue;
        }
        QString why;
        switch (avirepair::repair(path, &why, &cancel)) {
        case avirepair::Outcome::Repaired:
            qCInfo(lcMedia).noquote()
                << "completed the recording" << path << "that a killed run left (" << why << ")";
            repaired.append(path);
            // A completed recording no longer belongs in the note.
            note.forget(key);
            break;
        case avirepair::Outcome::Unrepairable:
            qCWarning(lcMedia).noquote()
                << "the unfinished recording" << path << "cannot be completed:" << why;
            // Failed and InUse outcomes are not noted, so those recordings are tried again at the
            // next start.
            if (stamp)
                note.remember(key, *stamp);
            break;
        case avirepair::Outcome::Failed:
            qCWarning(lcMedia).noquote()
                << "the unfinished recording" << path << "cannot be completed now:" << why;
            break;
        case avirepair::Outcome::InUse:
            qCDebug(lcMedia) << "left alone, still being written:" << path;
            break;
        case avirepair::Outcome::NotAvi:
        case avirepair::Outcome::Complete:
            // Nothing to complete: any earlier entry is dropped.
            note.forget(key);
            break;
        }
    }
    // Saved once after the loop, also when the run was cancelled.
    note.save();
    return repaired;
}

} // namespace

// Held through shared_ptr by both the object and the thread's lambda.
struct RecordingRepairer::State {
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
};

RecordingRepairer::RecordingRepairer(QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
}

RecordingRepairer::~RecordingRepairer()
{
    // Set before the join so the loop stops before the next file and the repair under way sees it.
    m_state->cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool RecordingRepairer::running() const
{
    return m_state->running;
}

QString RecordingRepairer::noteBeside(const QString& settingsFile)
{
    // For "/cfg/app/settings.ini" this gives "/cfg/app/unrepairable.txt".
    return QDir(QFileInfo(settingsFile).absolutePath()).filePath(QLatin1String(kNoteName));
}

void RecordingRepairer::start(const QString& folder, const QStringList& files,
                              const QString& notePath)
{
    if (m_state->running)
        return;
    // A finished earlier thread must be joined before m_thread is assigned: assigning to a
    // joinable std::thread calls std::terminate.
    if (m_thread.joinable())
        m_thread.join();
    m_state->running = true;
    // Reset so a cancel from an earlier run does not stop this one.
    m_state->cancel = false;
    std::shared_ptr<State> state = m_state;
    m_thread = std::thread([this, state, folder, files, notePath] {
        const QStringList repaired = repairAll(folder, files, notePath, state->cancel);
        // Cleared before the signal is queued, so a slot handling finished can call start again.
        state->running = false;
        // The destructor joins this thread before the object goes, so the call is queued to
        // a living receiver; Qt drops it if the receiver is being destroyed meanwhile.
        QMetaObject::invokeMethod(
            this, [this, repaired] { Q_EMIT finished(repaired); }, Qt::QueuedConnection);
    });
}
