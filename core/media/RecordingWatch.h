#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Keeps an eye on a running recording, once a second: whether its file system still has
// the room to complete the file (the index and header are written at the end), and whether
// its path still leads to the file being written (a folder removed or a medium unmounted
// leaves the writer writing into nothing anyone can reach).
class RecordingWatch : public QObject
{
    Q_OBJECT

public:
    enum class Problem { LowSpace, FolderGone, FileGone };
    Q_ENUM(Problem)

    explicit RecordingWatch(QObject* parent = nullptr);

    // Watches `path`, the file with this device and inode.
    void start(const QString& path, quint64 device, quint64 inode);
    void stop();
    bool watching() const { return m_timer.isActive(); }
    QString path() const { return m_path; }

    // Bytes to keep free so that a recording that has run `seconds` can still be completed:
    // its index grows with its length, and a second more of writing must fit besides.
    static qint64 reserveFor(qint64 seconds);
    // What a recording needs free to be started at all.
    static qint64 neededToStart();

    // The check itself, for the timer and for tests.
    void check();

Q_SIGNALS:
    // Once per recording; the watch stops itself.
    void problem(RecordingWatch::Problem problem);

private:
    QTimer m_timer;
    QElapsedTimer m_running;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
