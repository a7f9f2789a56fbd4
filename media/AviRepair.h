#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// Recordings that a killed run left without their index and header: the packets are all
// there, but most players refuse the file or cannot seek in it. They are completed by
// copying their packets through the demultiplexer (which finds them by scanning) into a new
// file beside them, which is checked and only then renamed into place.
namespace avirepair
{

// What the header and the chunk layout of a file tell, read without reading its packets.
struct AviFacts {
    bool avi = false;        // a RIFF AVI file
    bool hasPackets = false; // at least one stream chunk after the start of the data
    bool sizesKept = false;  // every list and part states the size it has in the file
    bool hasIndex = false;   // an index that covers the whole file (none for sound only)
    qint64 videoFrames = -1; // the picture stream's frame count in its header; -1: no picture
    int streams = 0;         // streams the header describes
    bool incomplete() const
    {
        const bool video = videoFrames >= 0;
        return avi && hasPackets && (!sizesKept || videoFrames == 0 || (video && !hasIndex));
    }
};
AviFacts inspect(const QString& path);

enum class Outcome {
    Complete, // nothing to do
    Repaired,
    NotAvi, // left alone
    InUse,  // someone holds the recording's lock: still being written
    Failed, // left as it was; `why` tells
};

// Completes `path` when it needs it. The original's data is never altered: the new file is
// written under a hidden temporary name in the same folder, checked (its header counts as
// many frames as were read), and renamed over the original. `cancel` ends it early.
Outcome repair(const QString& path, QString* why = nullptr,
               const std::atomic<bool>* cancel = nullptr);

// The temporary name a repair of a file in `folder` writes to: hidden, and without the
// letters that would let the recording list show it.
QString temporaryPathIn(const QString& folder);

} // namespace avirepair

// Runs the repair over the recordings of one folder on a thread of its own, so the window
// never waits for it. `finished` comes on the thread that started it.
class RecordingRepairer : public QObject
{
    Q_OBJECT

public:
    explicit RecordingRepairer(QObject* parent = nullptr);
    ~RecordingRepairer() override; // calls a running repair off and waits for its thread

    // Starts going through `files`, recordings of `folder` (where leftovers of a repair that
    // was itself killed are removed first); a call while one runs is ignored.
    void start(const QString& folder, const QStringList& files);
    bool running() const;

Q_SIGNALS:
    void finished(const QStringList& repaired);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
