#pragma once
// Helpers of the soak and fault suites: process figures, the long-run switch, a main
// window on the demo devices, and a real recording made through it.
#include "tests/support/AppFixture.h"
#include "tests/support/MediaProbe.h"

#include "core/media/graph/FilterGraph.h"
#include "core/media/SampleGrabber.h"
#include "ui/capture/TfrmVideoSet.h"
#include "tests/support/SessionInternals.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <malloc.h>
#include <sys/mount.h>

namespace soak
{

// The long variant runs by hand: VIDORRA_SOAK_LONG=1.
inline bool longRun()
{
    return qEnvironmentVariableIntValue("VIDORRA_SOAK_LONG") != 0;
}

struct ProcFigures {
    qint64 rssKb = 0;
    int fds = 0;
    int threads = 0;
};

inline int entriesIn(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// Resident memory, open descriptors and threads of this process. Freed heap that glibc
// keeps in its arenas is handed back first, so that what grows is what is still held.
inline ProcFigures procFigures()
{
    malloc_trim(0);
    ProcFigures f;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                f.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    f.fds = entriesIn("/proc/self/fd");
    f.threads = entriesIn("/proc/self/task");
    return f;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A recording is valid when ffprobe finds MPEG-4 video and PCM sound, each with packets
// and a positive length.
inline QString recordingProblem(const QString& path)
{
    using namespace mediatest;
    const auto streams = probe(path);
    const StreamInfo* v = find(streams, "video");
    const StreamInfo* a = find(streams, "audio");
    if (!v || !a)
        return QStringLiteral("%1: streams missing (%2)").arg(path).arg(streams.size());
    if (v->codecName != QLatin1String("mpeg4") || v->packets <= 0 || v->duration <= 0)
        return QStringLiteral("%1: video %2, %3 packets, %4 s")
            .arg(path, v->codecName)
            .arg(v->packets)
            .arg(v->duration);
    // The AVI header gives no length for PCM: the packets tell it.
    const double audioLength = a->duration > 0 ? a->duration : lastPacketTime(path, "a:0");
    if (!a->codecName.startsWith(QLatin1String("pcm_")) || a->packets <= 0 || audioLength <= 0)
        return QStringLiteral("%1: audio %2, %3 packets, %4 s")
            .arg(path, a->codecName)
            .arg(a->packets)
            .arg(audioLength);
    return QString();
}

// A main window on a temporary program folder, recording with the auto-save switch on into
// `rec` (default: <folder>/REC).
struct Window {
    AppFixture f;
    TfrmVideoForm* w = nullptr;
    QString rec;

    explicit Window(const char* devices = "camera,microphone")
    {
        mediatest::useDemoDevices(devices);
        w = &f.create();
        // FormCreate starts the start-up timer again; everything here is driven by hand.
        w->timerFirstRun()->stop();
        setRecordingFolder(f.path(QStringLiteral("REC")));
        w->library().setAutoSaveTag(1);
    }
    ~Window() { f.destroy(); }

    void setRecordingFolder(const QString& folder)
    {
        rec = folder;
        QDir().mkpath(rec);
        w->library().EdtRECPath->setText(rec);
        w->library().RecPath = rec;
        w->library().RefreshRecordingList();
    }
    FilterGraph& graph() { return graphOf(w->session()); }
    TfrmVideoSet& set() { return *w->frmVideoSet(); }
    MediaSession& session() { return w->session(); }
    int frames() const
    {
        return &w->session().grabber() ? int(w->session().grabber().frameCount()) : 0;
    }

    // Waits until the running graph's own clock has moved on by `seconds`.
    bool runFor(double seconds)
    {
        const qint64 target = graph().currentPosition() + qint64(seconds * 1e7);
        QElapsedTimer guard;
        guard.start();
        while (graph().currentPosition() < target) {
            if (guard.elapsed() > seconds * 4000 + 15000)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    // One recording of about `seconds` through the window's own handlers; its path, or
    // empty when it did not run.
    QString record(double seconds)
    {
        w->capture().A_CaptureExecute();
        if (!graph().recording())
            return QString();
        const QString file = w->capture().CaptureFileName();
        const bool ran = runFor(seconds);
        w->capture().A_StopExecute();
        // The file is complete once its recording has finished on its own.
        const bool complete = QTest::qWaitFor([this] { return !w->session().finishing(); }, 10000);
        return ran && complete ? file : QString();
    }
};

// A small file system of our own under `path`; false when this process may not mount.
inline bool mountTmpfs(const QString& path, const QByteArray& options)
{
    QDir().mkpath(path);
    return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) ==
           0;
}

inline bool remountReadOnly(const QString& path)
{
    return ::mount(nullptr, QFile::encodeName(path).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                   nullptr) == 0;
}

inline void unmount(const QString& path)
{
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}

} // namespace soak
