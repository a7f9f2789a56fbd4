#include "core/media/AviRepair.h"

#include "core/media/gst/GstHandle.h"
#include "core/media/MediaInit.h"
#include "core/platform/DiskSpace.h"
#include "core/platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace avirepair
{
namespace
{

constexpr qint64 kSpaceMargin = 32LL * 1024 * 1024;
constexpr const char* kTempPrefix = ".vidorra-repair-";
constexpr const char* kTempSuffix = ".part";

quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

bool isFourCC(const char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// "00dc", "01wb", "ix00": what a stream's packet or index chunk is called.
bool isStreamChunk(const char* id)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (digit(id[0]) && digit(id[1])) || (id[0] == 'i' && id[1] == 'x');
}

// Reads `length` bytes at `offset`; fewer where the file ends.
QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        return {};
    return file.read(length);
}

// The header list: the main header, each stream's header and its part of the index.
void readHeaderList(const QByteArray& list, AviFacts& facts, bool& superIndexUsed,
                    bool& superIndexSeen)
{
    qint64 at = 0;
    while (at + 8 <= list.size()) {
        const char* chunk = list.constData() + at;
        const qint64 size = le32(chunk + 4);
        const qint64 body = at + 8;
        const qint64 avail = std::min<qint64>(size, list.size() - body);
        if (isFourCC(chunk, "LIST") && avail >= 4) {
            // Stream lists and the extended header list nest their chunks one level deeper.
            readHeaderList(list.mid(body + 4, avail - 4), facts, superIndexUsed, superIndexSeen);
        } else if (isFourCC(chunk, "strh") && avail >= 36) {
            facts.kinds.append(QByteArray(chunk + 8, 4));
            if (isFourCC(chunk + 8, "vids") && facts.videoFrames < 0)
                facts.videoFrames = le32(chunk + 8 + 32);
        } else if (isFourCC(chunk, "indx") && avail >= 8) {
            superIndexSeen = true;
            if (le32(chunk + 8 + 4) > 0)
                superIndexUsed = true;
        }
        at = body + size + (size & 1);
    }
}

} // namespace

AviFacts inspect(const QString& path)
{
    AviFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const qint64 fileSize = file.size();
    const QByteArray head = readAt(file, 0, 12);
    if (head.size() < 12 || !isFourCC(head.constData(), "RIFF") ||
        !isFourCC(head.constData() + 8, "AVI "))
        return facts;
    facts.avi = true;

    bool idx1 = false;
    bool extended = false; // further RIFF parts (files over 1 GB)
    bool superIndexUsed = false;
    bool superIndexSeen = false;
    bool broken = false;
    const qint64 firstEnd = 8 + qint64(le32(head.constData() + 4));
    qint64 at = 12;
    // The chunk sizes of a file whose writer was killed still say what they said when the
    // writer began: the data list claims to be empty, its packets follow it where the next
    // top-level chunk should be, and the file runs past the size its part states.
    while (at + 8 <= fileSize && !broken) {
        const QByteArray chunk = readAt(file, at, 12);
        if (chunk.size() < 8)
            break;
        const qint64 size = le32(chunk.constData() + 4);
        const qint64 next = at + 8 + size + (size & 1);
        if (at >= firstEnd) {
            // The parts after the first: each one a RIFF "AVIX" that ends where it says.
            extended = true;
            broken = !isFourCC(chunk.constData(), "RIFF") || chunk.size() < 12 ||
                     !isFourCC(chunk.constData() + 8, "AVIX") || next > fileSize + 1;
            at = next;
            continue;
        }
        if (isStreamChunk(chunk.constData()) || next > firstEnd + 1) {
            broken = true;
            break;
        }
        if (isFourCC(chunk.constData(), "LIST") && chunk.size() >= 12) {
            if (isFourCC(chunk.constData() + 8, "hdrl")) {
                // Headers are small; a size beyond a few MB is not a header.
                const QByteArray list = readAt(file, at + 12, std::min<qint64>(size - 4, 4 << 20));
                readHeaderList(list, facts, superIndexUsed, superIndexSeen);
            } else if (isFourCC(chunk.constData() + 8, "movi")) {
                // Padding may come first; any stream chunk within the first few counts.
                qint64 p = at + 12;
                for (int i = 0; i < 8 && p + 8 <= fileSize; ++i) {
                    const QByteArray c = readAt(file, p, 8);
                    if (c.size() < 8)
                        break;
                    if (isStreamChunk(c.constData())) {
                        facts.hasPackets = true;
                        break;
                    }
                    const qint64 s = le32(c.constData() + 4);
                    p += 8 + s + (s & 1);
                }
            }
        } else if (isFourCC(chunk.constData(), "idx1")) {
            idx1 = size > 0;
        }
        at = next;
    }
    // The last chunk's padding byte may be missing at the very end of the file.
    facts.sizesKept = !broken && at >= fileSize && at <= fileSize + 1;
    facts.hasIndex = idx1 && (!extended || superIndexUsed) && (!superIndexSeen || superIndexUsed);
    return facts;
}

QList<qint64> packetsPerStream(const QString& path, int streams)
{
    QList<qint64> counts(streams, 0);
    // Unbuffered: only the chunk headers are read, not the packets between them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const qint64 fileSize = file.size();
    const auto printable = [](const char* id) {
        return std::all_of(id, id + 4, [](char c) { return c >= ' ' && c <= '~'; });
    };
    qint64 at = 12;
    while (at + 8 <= fileSize) {
        const QByteArray chunk = readAt(file, at, 12);
        if (chunk.size() < 8 || !printable(chunk.constData()))
            break; // what a killed writer left past its last whole chunk
        const char* id = chunk.constData();
        const qint64 size = le32(id + 4);
        // A killed writer's packet list and later parts state the sizes they began with:
        // they are entered, not skipped.
        if (chunk.size() >= 12 &&
            ((isFourCC(id, "LIST") && (isFourCC(id + 8, "movi") || isFourCC(id + 8, "rec "))) ||
             (isFourCC(id, "RIFF") && isFourCC(id + 8, "AVIX")))) {
            at += 12;
            continue;
        }
        const qint64 next = at + 8 + size + (size & 1);
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // A packet cut off by the end of the file cannot be copied; its padding byte may be.
        if (digit(id[0]) && digit(id[1]) && next <= fileSize + 1) {
            const int stream = (id[0] - '0') * 10 + (id[1] - '0');
            if (stream < streams)
                ++counts[stream];
        }
        at = next;
    }
    return counts;
}

QString temporaryPathIn(const QString& folder)
{
    const quint32 tag = QRandomGenerator::global()->generate();
    return QDir(folder).filePath(QStringLiteral("%1%2-%3%4")
                                     .arg(QLatin1String(kTempPrefix))
                                     .arg(::getpid())
                                     .arg(tag, 8, 16, QLatin1Char('0'))
                                     .arg(QLatin1String(kTempSuffix)));
}

namespace
{

// The copy of a damaged file: demultiplexer (which scans a file without an index) into a
// fresh multiplexer, each stream through a queue of its own.
struct Remux {
    GstElement* pipeline = nullptr; // not owned
    GstElement* mux = nullptr;      // not owned
    std::mutex m;
    int streams = 0;      // guarded by m
    bool refused = false; // guarded by m: a stream the multiplexer would not take
    std::atomic<qint64> videoPackets{0};
};

// streaming thread
GstPadProbeReturn countPacket(GstPad*, GstPadProbeInfo*, gpointer user)
{
    static_cast<Remux*>(user)->videoPackets.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// streaming thread: the demultiplexer found a stream.
void onStream(GstElement*, GstPad* pad, gpointer user)
{
    auto* remux = static_cast<Remux*>(user);
    const QByteArray name = GST_PAD_NAME(pad);
    const bool video = name.startsWith("video_");
    if (!video && !name.startsWith("audio_"))
        return; // subtitles and the like are not ours
    ElementHandle queue = ElementHandle::adopt(gst_element_factory_make("queue", nullptr));
    PadHandle muxPad = PadHandle::adopt(
        gst_element_request_pad_simple(remux->mux, video ? "video_%u" : "audio_%u"));
    std::lock_guard lock(remux->m);
    if (!queue || !muxPad) {
        remux->refused = true;
        return;
    }
    // A stream written far ahead of the other must not hold the copy up.
    g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    gst_bin_add(GST_BIN(remux->pipeline), queue.get());
    PadHandle in = PadHandle::adopt(gst_element_get_static_pad(queue.get(), "sink"));
    PadHandle out = PadHandle::adopt(gst_element_get_static_pad(queue.get(), "src"));
    gst_element_sync_state_with_parent(queue.get());
    if (gst_pad_link(pad, in.get()) != GST_PAD_LINK_OK ||
        gst_pad_link(out.get(), muxPad.get()) != GST_PAD_LINK_OK) {
        remux->refused = true;
        return;
    }
    if (video)
        gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, countPacket, remux, nullptr);
    ++remux->streams;
}

QString errorText(GstMessage* message)
{
    GError* raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    GstHandle<GError> error = GstHandle<GError>::adopt(raw);
    return QString::fromUtf8(error ? error->message : "media error");
}

// Copies `from` into `to`; true when the copy reached its end. `videoPackets` and `streams`
// tell what went through. `retry` tells a failure that may pass (reading or writing a file,
// calling off) from one of the file's content.
bool copyPackets(const QString& from, const QString& to, Remux& remux, QString& why, bool& retry,
                 const std::atomic<bool>* cancel)
{
    retry = true;
    ElementHandle pipeline = ElementHandle::adopt(gst_pipeline_new("vidorra-repair"));
    ElementHandle source = ElementHandle::adopt(gst_element_factory_make("filesrc", nullptr));
    ElementHandle demux = ElementHandle::adopt(gst_element_factory_make("avidemux", nullptr));
    ElementHandle mux = ElementHandle::adopt(gst_element_factory_make("avimux", nullptr));
    ElementHandle sink = ElementHandle::adopt(gst_element_factory_make("filesink", nullptr));
    if (!pipeline || !source || !demux || !mux || !sink) {
        why = QStringLiteral("the AVI elements are missing");
        return false;
    }
    g_object_set(source.get(), "location", QFile::encodeName(from).constData(), nullptr);
    g_object_set(sink.get(), "location", QFile::encodeName(to).constData(), nullptr);
    for (const ElementHandle* e : {&source, &demux, &mux, &sink})
        gst_bin_add(GST_BIN(pipeline.get()), e->get());
    if (!gst_element_link(source.get(), demux.get()) || !gst_element_link(mux.get(), sink.get())) {
        why = QStringLiteral("the copy cannot be linked");
        return false;
    }
    remux.pipeline = pipeline.get();
    remux.mux = mux.get();
    g_signal_connect(demux.get(), "pad-added", G_CALLBACK(onStream), &remux);

    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
    bool ended = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        why = QStringLiteral("the copy does not start");
    while (why.isEmpty() && !ended) {
        if (cancel && cancel->load()) {
            why = QStringLiteral("called off");
            break;
        }
        GstHandle<GstMessage> message = GstHandle<GstMessage>::adopt(gst_bus_timed_pop_filtered(
            bus.get(), 200 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            why = errorText(message.get());
            GstObject* origin = GST_MESSAGE_SRC(message.get());
            retry = origin == GST_OBJECT(source.get()) || origin == GST_OBJECT(sink.get());
        } else
            ended = true;
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    // The demultiplexer's callback must not outlive `remux`.
    g_signal_handlers_disconnect_by_data(demux.get(), &remux);
    std::lock_guard lock(remux.m);
    if (ended && remux.refused) {
        why = QStringLiteral("a stream could not be copied");
        retry = false;
        return false;
    }
    return ended;
}

// The copy keeps every stream the original holds packets of. The demultiplexer leaves out
// a stream its header describes but that never got a packet (a sound server that died
// before the first one): the copy may then describe fewer streams than the original.
bool sameStreams(const QString& original, const AviFacts& before, const AviFacts& after)
{
    QByteArrayList kept = before.kinds;
    if (after.kinds.size() < before.kinds.size()) {
        const QList<qint64> counts = packetsPerStream(original, int(before.kinds.size()));
        if (counts.size() != before.kinds.size())
            return false;
        kept.clear();
        for (qsizetype i = 0; i < counts.size(); ++i) {
            if (counts[i] > 0)
                kept.append(before.kinds[i]);
        }
    }
    QByteArrayList copied = after.kinds;
    // The multiplexer may order the streams its own way.
    std::sort(kept.begin(), kept.end());
    std::sort(copied.begin(), copied.end());
    return kept == copied;
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The repaired file takes the original's permissions and times: it is the same recording.
void keepAttributes(const QString& original, const QString& copy)
{
    struct stat st {
    };
    const QByteArray from = QFile::encodeName(original);
    const QByteArray to = QFile::encodeName(copy);
    if (::stat(from.constData(), &st) != 0)
        return;
    ::chmod(to.constData(), st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, 0);
}

} // namespace

Outcome repair(const QString& path, QString* why, const std::atomic<bool>* cancel)
{
    media::ensureGst();
    QString reason;
    const auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return Outcome::Failed;
    };
    // Held through the whole repair: the recording's writer, here or in another copy of
    // the program, holds it while it writes, and so does another copy repairing it.
    FileLock lock = FileLock::tryLock(path, false);
    if (!lock.held())
        return QFileInfo::exists(path) ? Outcome::InUse : fail(QStringLiteral("no such file"));
    const AviFacts before = inspect(path);
    if (!before.avi)
        return Outcome::NotAvi;
    if (!before.incomplete())
        return Outcome::Complete;

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const std::optional<qint64> space = diskspace::freeBytes(folder);
    if (!space || *space < info.size() + kSpaceMargin)
        return fail(QStringLiteral("not enough free space for the repaired copy"));

    const QString temp = temporaryPathIn(folder);
    // The copy is locked too, so that a leftover of a repair that was itself killed can be
    // told from one in progress.
    FileLock tempLock = FileLock::tryLock(temp, true);
    Remux remux;
    bool retry = true;
    const bool copied = tempLock.held() && copyPackets(path, temp, remux, reason, retry, cancel);
    const auto discard = [&](const QString& text, Outcome outcome) {
        QFile::remove(temp);
        if (why)
            *why = text;
        return outcome;
    };
    if (!copied)
        return discard(reason.isEmpty() ? QStringLiteral("the copy cannot be written") : reason,
                       retry ? Outcome::Failed : Outcome::Unrepairable);

    const AviFacts after = inspect(temp);
    const qint64 packets = remux.videoPackets.load();
    if (!after.avi || after.incomplete())
        return discard(QStringLiteral("the copy is not complete either"), Outcome::Unrepairable);
    if (after.kinds.size() != remux.streams || !sameStreams(path, before, after))
        return discard(QStringLiteral("the copy has %1 streams, the original %2")
                           .arg(after.kinds.size())
                           .arg(before.kinds.size()),
                       Outcome::Unrepairable);
    // The picture stream's header is written from the packets the multiplexer took: every
    // picture read must be counted there.
    if (after.videoFrames >= 0 && after.videoFrames != packets)
        return discard(QStringLiteral("the copy's header counts %1 frames, %2 were read")
                           .arg(after.videoFrames)
                           .arg(packets),
                       Outcome::Unrepairable);
    // Deleted or renamed meanwhile (the list's own commands may do it): the copy must not
    // bring back a file the user has just removed.
    quint64 device = 0;
    quint64 inode = 0;
    struct stat now {
    };
    if (!lock.identity(device, inode) || ::stat(QFile::encodeName(path).constData(), &now) != 0 ||
        quint64(now.st_dev) != device || quint64(now.st_ino) != inode)
        return discard(QStringLiteral("the file was moved or deleted while it was repaired"),
                       Outcome::Failed);
    keepAttributes(path, temp);
    if (!syncFile(temp))
        return discard(QStringLiteral("the copy cannot be synced to disk"), Outcome::Failed);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        return discard(QStringLiteral("the copy cannot be renamed into place: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))),
                       Outcome::Failed);
    syncFile(folder);
    if (why) {
        *why = QStringLiteral("%1 frames").arg(packets);
        const qsizetype left = before.kinds.size() - after.kinds.size();
        if (left > 0)
            *why += QStringLiteral(", %1 stream(s) without a packet left out").arg(left);
    }
    return Outcome::Repaired;
}

} // namespace avirepair
