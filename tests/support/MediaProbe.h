#pragma once
// What the tests ask of the media: the demo devices to list, and ffprobe as the oracle of the
// files written.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTest>

namespace mediatest
{

// Chooses the demo devices for the next listings ("camera,microphone", "none", ...).
void useDemoDevices(const char* devices);

struct StreamInfo {
    QString codecType;
    QString codecName;
    qint64 packets = 0;
    double duration = 0; // seconds, from the stream's own timestamps
};

// Reads every stream of a file with ffprobe, counting packets (a file whose writer was
// killed has no index; counting reads the packets themselves).
QList<StreamInfo> probe(const QString& path);

const StreamInfo* find(const QList<StreamInfo>& streams, const char* type);

// The frame count that the file's header states for its first picture stream (the index
// and header are written only when a recording is completed).
qint64 headerFrames(const QString& path);

// Duration of the last decodable timestamp of a stream, as read packet by packet.
double lastPacketTime(const QString& path, const char* selector);

// Lets a graph run until its own clock says `seconds` have passed (media time, 100-ns
// units); false when that takes far longer than the time itself.
template <typename Graph> bool runFor(Graph& graph, double seconds)
{
    QElapsedTimer guard;
    guard.start();
    while (graph.currentPosition() < qint64(seconds * 1e7)) {
        if (guard.elapsed() > seconds * 1000 * 4 + 10000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace mediatest
