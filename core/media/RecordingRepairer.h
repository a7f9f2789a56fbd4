#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

// Runs the repair of killed recordings (core/media/AviRepair.h) over the recordings of one folder
// on a thread of its own, so the window never waits for it. `finished` comes on the thread
// that started it.
//
// A recording that cannot be completed is told once, not at every start: it is noted, with
// its size and modification time, in a small file beside the settings, and left alone
// (silently) while it stays as it was. A recording that changed is tried again.
class RecordingRepairer : public QObject
{
    Q_OBJECT

public:
    explicit RecordingRepairer(QObject* parent = nullptr);
    ~RecordingRepairer() override; // calls a running repair off and waits for its thread

    // Starts going through `files`, recordings of `folder` (where leftovers of a repair that
    // was itself killed are removed first); a call while one runs is ignored. `notePath` is
    // the note of the recordings that could not be completed; none is kept when it is empty.
    void start(const QString& folder, const QStringList& files, const QString& notePath = {});
    bool running() const;

    // Where the note is kept for the settings file `settingsFile`: "unrepairable.txt" in its
    // folder. One line a recording, "<size> <modification time, ns since 1970> <path>", the
    // path's '%' and control characters written as %XX; lines starting with '#' are comments.
    static QString noteBeside(const QString& settingsFile);

Q_SIGNALS:
    void finished(const QStringList& repaired);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
