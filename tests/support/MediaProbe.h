#pragma once
// What the tests ask of the media: the demo devices to list, and ffprobe as the oracle of the
// files written.

#include <QList>
#include <QString>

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

} // namespace mediatest
