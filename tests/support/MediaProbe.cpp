/*
 * Runs ffprobe, ffmpeg and gst-launch-1.0 as child processes and turns their output into values
 * the tests compare. Most queries start one process, wait up to 60 s for it to end, then parse its
 * stdout: JSON for the stream list, CSV lines for single streams, raw 16-bit samples for the tone.
 * No exit status is checked, so a missing tool or an unreadable file gives empty output, which
 * parses to zeros, an empty list or an empty string.
 */
#include "tests/support/MediaProbe.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mediatest
{

// Chooses the demo devices for the next probes ("camera,microphone", "none", ...).
void useDemoDevices(const char* devices)
{
    // The variable is set in this process's environment, which QProcess children started
    // afterwards inherit.
    qputenv("VIDORRA_DEMO_DEVICES", devices);
}

// Reads every stream of a file with ffprobe, counting packets (a file whose writer was
// killed has no index; counting reads the packets themselves).
QList<StreamInfo> probe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
             QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_type,codec_name,nb_read_packets,duration"),
             QStringLiteral("-of"), QStringLiteral("json"), path});
    // The timeout is not checked: output read after it is whatever arrived so far, and cut JSON
    // parses to no streams.
    p.waitForFinished(60000);
    QList<StreamInfo> out;
    // Empty or invalid JSON gives an empty object, so a failed probe returns an empty list rather
    // than an error.
    const auto streams = QJsonDocument::fromJson(p.readAllStandardOutput())
                             .object()
                             .value(QStringLiteral("streams"))
                             .toArray();
    for (const auto& v : streams) {
        const QJsonObject o = v.toObject();
        StreamInfo s;
        s.codecType = o.value(QStringLiteral("codec_type")).toString();
        s.codecName = o.value(QStringLiteral("codec_name")).toString();
        // ffprobe writes these numbers as JSON strings, so they go through toString(); a missing
        // value or "N/A" converts to 0.
        s.packets = o.value(QStringLiteral("nb_read_packets")).toString().toLongLong();
        s.duration = o.value(QStringLiteral("duration")).toString().toDouble();
        out << s;
    }
    return out;
}

// Returns the first stream of that codec type, such as "video" or "audio", or null. The pointer
// refers into `streams`, so that list must outlive it.
const StreamInfo* find(const QList<StreamInfo>& streams, const char* type)
{
    for (const auto& s : streams)
        if (s.codecType == QLatin1String(type))
            return &s;
    return nullptr;
}

// The frame count that the file's header states for its first picture stream (the index
// and header are written only when a recording is completed).
qint64 headerFrames(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=nb_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
             path});
    p.waitForFinished(60000);
    // csv=p=0 prints the bare number; a header without a count ("N/A") or no output at all reads
    // as 0.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toLongLong();
}

// Duration of the last decodable timestamp of a stream, as read packet by packet.
double lastPacketTime(const QString& path, const char* selector)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QLatin1String(selector), QStringLiteral("-show_entries"),
             QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), path});
    p.waitForFinished(60000);
    // The end is the largest pts plus duration over all packets, so it does not depend on packet
    // order. For example, lines "0.000,0.040" and "1.480,0.040" give 1.52.
    double end = 0;
    const auto lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(','));
        // Skips the empty line after the final newline; a missing duration adds 0, and an "N/A"
        // field converts to 0.
        if (f.size() >= 1 && !f.at(0).isEmpty())
            end = std::max(end, f.at(0).toDouble() + (f.size() > 1 ? f.at(1).toDouble() : 0.0));
    }
    return end;
}

QList<qint64> packetSizes(const QString& path, const char* selector)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QLatin1String(selector), QStringLiteral("-show_entries"),
             QStringLiteral("packet=size"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
             path});
    p.waitForFinished(60000);
    QList<qint64> sizes;
    // Blank lines, including the one after the last newline, are skipped; sizes keep the order
    // ffprobe lists them in.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            sizes.append(line.trimmed().toLongLong());
    }
    return sizes;
}

bool killedWriter(const QStringList& source, const QString& file, qint64 bytes)
{
    QProcess writer;
    // buffer-mode=2 makes filesink unbuffered, so the size seen on disk follows the muxer's writes
    // closely.
    writer.start(QStringLiteral("gst-launch-1.0"),
                 QStringList{QStringLiteral("-q")} + source +
                     QStringList{QStringLiteral("!"), QStringLiteral("avimux"),
                                 QStringLiteral("name=mux"), QStringLiteral("!"),
                                 QStringLiteral("filesink"), QStringLiteral("buffer-mode=2"),
                                 QStringLiteral("location=") + file});
    // When gst-launch-1.0 cannot start, false is returned and no size is watched.
    if (!writer.waitForStarted())
        return false;
    // qWaitFor keeps the event loop running while polling the size for up to 120 s; past that the
    // writer is still killed and false is returned.
    const bool reached = QTest::qWaitFor([&] { return QFileInfo(file).size() > bytes; }, 120000);
    // On Unix kill() sends SIGKILL, which cannot be handled, so the muxer never writes its index
    // or completes its header.
    writer.kill();
    writer.waitForFinished();
    return reached;
}

// The pitch and loudness of the first sound stream of a file, from its decoded samples.
Tone measureTone(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
             QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
             QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"),
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray pcm = p.readAllStandardOutput();
    // ffmpeg was asked for mono 16-bit little-endian at 48 kHz, so every two bytes form one
    // sample.
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // From half a second after the sound begins: a source starts with whatever its buffer
    // held, and some (a sink's monitor) start a moment after the recording, which has
    // silence there.
    qsizetype start = 0;
    // The sound begins at the first sample whose magnitude reaches 300.
    while (start < count && std::abs(int(samples[start])) < 300)
        ++start;
    // 24000 samples are half a second at 48 kHz; the clamp to count leaves an empty range for a
    // short file.
    const qsizetype from = std::min<qsizetype>(start + 24000, count);
    Tone tone;
    // Less than 4800 samples (0.1 s) after that point returns a zero Tone.
    if (count - from < 4800)
        return tone;
    qsizetype crossings = 0;
    double energy = 0;
    // A sine crosses zero twice per period, so frequency is crossings / 2 / seconds; 1 s of 440 Hz
    // gives about 880 crossings and 440 Hz. Dividing the root mean square by 32768 makes full
    // scale 1.
    for (qsizetype i = from + 1; i < count; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
        energy += double(samples[i]) * samples[i];
    }
    const double seconds = double(count - from) / 48000.0;
    tone.frequency = crossings / 2.0 / seconds;
    tone.rms = std::sqrt(energy / double(count - from)) / 32768.0;
    return tone;
}

QString audioFormat(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("a:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), path});
    p.waitForFinished(60000);
    // "pcm_s16le,48000,2"
    QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(',');
    // Anything but exactly three fields, as for a file without a sound stream, gives an empty
    // string.
    if (parts.size() != 3)
        return {};
    // Only the pcm_ prefix is removed, so a codec name without it is kept as it is.
    parts[0].remove(QStringLiteral("pcm_"));
    return parts.join(QLatin1Char(' '));
}

} // namespace mediatest
