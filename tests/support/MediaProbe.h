#pragma once
// What the tests ask of the media: the demo devices to list, and ffprobe as the oracle of the
// files written.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTest>
#include <QTimer>

#include <cstdio>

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

// The sizes of a stream's packets, in file order ("v:0", "a:0").
QList<qint64> packetSizes(const QString& path, const char* selector);

// The pitch and loudness of the first sound stream of a file, from its decoded samples.
struct Tone {
    double frequency = 0;
    double rms = 0; // of full scale
};
Tone measureTone(const QString& path);

// The first sound stream's sample format, rate and channels, as "s16le 48000 2".
QString audioFormat(const QString& path);

// Writes `file` with `gst-launch-1.0 -q <source…> ! avimux name=mux ! filesink` and kills the
// writer with SIGKILL once the file holds more than `bytes`: an AVI as a killed writer leaves
// it. A second stream is a branch of `source` that ends in "mux.".
bool killedWriter(const QStringList& source, const QString& file, qint64 bytes);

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

// The child half of a killed-recording test: records into `file` (`start` builds and runs
// the graph) until it is killed, telling the parent the graph's time every 50 ms on stdout.
template <typename Graph, typename Start>
int recordUntilKilled(Graph& graph, const QString& file, Start start)
{
    try {
        start(graph, file);
    } catch (...) {
        return 2;
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&graph] {
        std::printf("%.3f\n", graph.currentPosition() / 1e7);
        std::fflush(stdout);
    });
    tick.start(50);
    return QCoreApplication::exec();
}

} // namespace mediatest
