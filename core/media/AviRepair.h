#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <atomic>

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
    QByteArrayList kinds;    // the type of each stream the header describes ("vids", "auds")
    bool incomplete() const
    {
        const bool video = videoFrames >= 0;
        return avi && hasPackets && (!sizesKept || videoFrames == 0 || (video && !hasIndex));
    }
};
AviFacts inspect(const QString& path);

// How many whole packets of each of the first `streams` streams the file holds, counted from
// the chunk headers alone (so also in a file that a killed writer left); empty when the file
// cannot be read.
QList<qint64> packetsPerStream(const QString& path, int streams);

enum class Outcome {
    Complete, // nothing to do
    Repaired,
    NotAvi, // left alone
    InUse,  // someone holds the recording's lock: still being written
    // Left as it was, for now: no room, a file that cannot be read or written, called off.
    // `why` tells.
    Failed,
    // Left as it was: its content cannot be made a complete file, and trying again will not
    // change that. `why` tells.
    Unrepairable,
};

// Completes `path` when it needs it. The original's data is never altered: the new file is
// written under a hidden temporary name in the same folder, checked (its header counts as
// many frames as were read, and every stream the original holds packets of), and renamed
// over the original. `cancel` ends it early.
Outcome repair(const QString& path, QString* why = nullptr,
               const std::atomic<bool>* cancel = nullptr);

// The temporary name a repair of a file in `folder` writes to: hidden, and without the
// letters that would let the recording list show it.
QString temporaryPathIn(const QString& folder);

} // namespace avirepair
