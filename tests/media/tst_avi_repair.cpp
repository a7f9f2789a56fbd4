// Recordings a killed run left without index and header, completed the way the program does
// at its next start; files that must be left alone; and the ceiling of the recording's rate.
#include "core/media/AviRepair.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/RecordingRepairer.h"
#include "core/media/SampleGrabber.h"
#include "core/platform/DiskSpace.h"
#include "core/platform/FileLock.h"
#include "tests/support/MediaProbe.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <numeric>

#include <sys/stat.h>

using namespace mediatest;

namespace
{
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

struct FileStamp {
    QByteArray hash;
    quint64 inode = 0;
    qint64 mtimeNs = 0;
};

FileStamp stampOf(const QString& path)
{
    struct stat st {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return {digest(path), quint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void startRecording(FilterGraph& graph, const QString& file)
{
    DeviceEnum video(DeviceEnum::Category::Video);
    DeviceEnum audio(DeviceEnum::Category::Audio);
    graph.setVideoSource(video.moniker(0));
    graph.setAudioSource(audio.moniker(0));
    graph.setMode(FilterGraph::Mode::Capture);
    graph.setActive(true);
    if (graph.hasVideoSource())
        graph.renderPreview();
    graph.setOutputFileName(file);
    if (graph.hasVideoSource())
        graph.renderCaptureVideo();
    if (graph.hasAudioSource())
        graph.renderCaptureAudio();
    graph.run();
}

// Seeks a rendered file to `seconds` and tells where the graph got to.
double seekTo(const QString& file, double seconds)
{
    FilterGraph graph;
    graph.setActive(true);
    QSignalSpy ready(&graph, &FilterGraph::prerolled);
    graph.renderFile(file);
    if (!QTest::qWaitFor([&] { return ready.count() > 0; }, 10000))
        return -1;
    graph.setPositions(qint64(seconds * 1e7));
    graph.run();
    double at = -1;
    const bool reached = QTest::qWaitFor(
        [&] {
            at = graph.currentPosition() / 1e7;
            return at >= seconds - 1.0;
        },
        10000);
    return reached ? at : -at;
}
} // namespace

class TestAviRepair : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QDir::tempPath() + "/vidorra-repair-XXXXXX"};

    // A recording made by a child process that is killed with SIGKILL after `seconds` of
    // media time: the file has its packets but no index, and its header counts nothing.
    QString killedRecording(const QString& name, double seconds, const QByteArray& devices)
    {
        const QString file = m_dir.filePath(name);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), QString::fromLatin1(devices));
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--record-child"), file});
        child.start();
        if (!child.waitForStarted())
            return QString();
        double position = 0;
        const bool reached = QTest::qWaitFor(
            [&] {
                while (child.canReadLine())
                    position = child.readLine().trimmed().toDouble();
                return position >= seconds;
            },
            60000);
        child.kill();
        child.waitForFinished();
        return reached ? file : QString();
    }

private Q_SLOTS:
    void killedRecordingIsCompleted_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QByteArray>("devices");
        QTest::newRow("within the first second") << 0.6 << QByteArray("camera,microphone");
        QTest::newRow("after five seconds") << 5.0 << QByteArray("camera,microphone");
        QTest::newRow("sound only") << 2.0 << QByteArray("microphone");
    }

    void killedRecordingIsCompleted()
    {
        QFETCH(double, seconds);
        QFETCH(QByteArray, devices);
        const QString file =
            killedRecording(QStringLiteral("%1.avi").arg(QTest::currentDataTag()).replace(' ', '_'),
                            seconds, devices);
        QVERIFY(!file.isEmpty());
        const avirepair::AviFacts killed = avirepair::inspect(file);
        QVERIFY(killed.avi && killed.hasPackets);
        QVERIFY(killed.incomplete());
        const QList<StreamInfo> before = probe(file);
        const bool video = devices.contains("camera");
        const FileStamp original = stampOf(file);

        QString why;
        const avirepair::Outcome outcome = avirepair::repair(file, &why);
        QVERIFY2(outcome == avirepair::Outcome::Repaired, qPrintable(why));
        qInfo("%s", qPrintable(why));

        // Every packet read from the killed file is in the completed one, which counts them
        // in its header and index, and keeps the original's times.
        const avirepair::AviFacts repaired = avirepair::inspect(file);
        QVERIFY(repaired.sizesKept && !repaired.incomplete());
        QCOMPARE(repaired.hasIndex, video); // the multiplexer indexes no sound-only file
        const QList<StreamInfo> after = probe(file);
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].codecName, before[i].codecName);
            QCOMPARE(after[i].packets, before[i].packets);
        }
        QCOMPARE(stampOf(file).mtimeNs, original.mtimeNs);
        QVERIFY(stampOf(file).inode != original.inode); // a new file, renamed into place
        if (video) {
            const StreamInfo* v = find(after, "video");
            QVERIFY(v);
            QCOMPARE(headerFrames(file), v->packets);
            QCOMPARE(repaired.videoFrames, v->packets);
            QVERIFY2(v->duration >= seconds - 1.0, qPrintable(QString::number(v->duration)));
        }
        // It plays and seeks near its end.
        const double end = lastPacketTime(file, video ? "v:0" : "a:0");
        QVERIFY(end > 0);
        const double at = seekTo(file, std::max(0.0, end - 0.5));
        QVERIFY2(at >= end - 1.5, qPrintable(QStringLiteral("%1 of %2").arg(at).arg(end)));
        // A second pass finds nothing to do; no copy is left beside it.
        QCOMPARE(avirepair::repair(file), avirepair::Outcome::Complete);
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral(".vidorra-repair-*")}, QDir::Files | QDir::Hidden)
                     .size(),
                 0);
    }

    // The sound server died during the recording: the header describes the sound stream,
    // which got no packet, or far fewer than the picture, before the writer was killed. The
    // recording is completed with the streams it holds, and every picture is in it.
    void lostSoundIsCompleted_data()
    {
        QTest::addColumn<int>("soundPackets");
        QTest::newRow("no sound packet") << 0;
        QTest::newRow("a few sound packets") << 4;
    }

    void lostSoundIsCompleted()
    {
        QFETCH(int, soundPackets);
        const QString file = m_dir.filePath(QStringLiteral("lost-sound-%1.avi").arg(soundPackets));
        // The sound branch ends after its packets; the live picture goes on until the kill.
        QVERIFY(killedWriter(
            {QStringLiteral("audiotestsrc"), QStringLiteral("is-live=true"),
             QStringLiteral("num-buffers=%1").arg(soundPackets), QStringLiteral("!"),
             QStringLiteral("audio/x-raw,format=S16LE,rate=44100,channels=1"), QStringLiteral("!"),
             QStringLiteral("mux."), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
             QStringLiteral("!"), QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"),
             QStringLiteral("!"), QStringLiteral("jpegenc")},
            file, 1500000));
        const avirepair::AviFacts killed = avirepair::inspect(file);
        QVERIFY(killed.incomplete());
        QCOMPARE(killed.kinds, (QByteArrayList{"vids", "auds"}));
        const QList<StreamInfo> before = probe(file);
        QVERIFY(find(before, "video") && find(before, "audio"));
        const qint64 pictures = find(before, "video")->packets;
        QCOMPARE(find(before, "audio")->packets, soundPackets);
        QVERIFY2(pictures > soundPackets + 30, qPrintable(QString::number(pictures)));

        QString why;
        const avirepair::Outcome outcome = avirepair::repair(file, &why);
        QVERIFY2(outcome == avirepair::Outcome::Repaired, qPrintable(why));
        qInfo("%s", qPrintable(why));

        const QList<StreamInfo> after = probe(file);
        QCOMPARE(after.size(), soundPackets > 0 ? 2 : 1);
        QVERIFY(find(after, "video"));
        QCOMPARE(find(after, "video")->packets, pictures);
        QCOMPARE(headerFrames(file), pictures);
        if (soundPackets > 0) {
            QVERIFY(find(after, "audio"));
            QCOMPARE(find(after, "audio")->packets, soundPackets);
        }
        const avirepair::AviFacts repaired = avirepair::inspect(file);
        QVERIFY(repaired.sizesKept && repaired.hasIndex && !repaired.incomplete());
        const double end = lastPacketTime(file, "v:0");
        const double at = seekTo(file, std::max(0.0, end - 0.5));
        QVERIFY2(at >= end - 1.5, qPrintable(QStringLiteral("%1 of %2").arg(at).arg(end)));
        QCOMPARE(avirepair::repair(file), avirepair::Outcome::Complete);
    }

    // Past 1 GB the multiplexer starts a second part (OpenDML): a writer killed there leaves
    // the first part's index written and both parts' sizes and the header unwritten. Raw
    // pictures from a test source fill the gigabyte in seconds.
    void killedPastOneGigabyteIsCompleted()
    {
        const qint64 target = 1'200'000'000;
        const std::optional<qint64> free = diskspace::freeBytes(m_dir.path());
        if (!free || *free < 3 * target + (512LL << 20))
            QSKIP("not enough free space for two files of 1.2 GB");
        const QString file = m_dir.filePath(QStringLiteral("big.avi"));
        QVERIFY(killedWriter({QStringLiteral("videotestsrc"), QStringLiteral("pattern=ball"),
                              QStringLiteral("!"),
                              QStringLiteral("video/x-raw,format=I420,width=640,height=480,"
                                             "framerate=30/1")},
                             file, target));
        const avirepair::AviFacts killed = avirepair::inspect(file);
        QVERIFY(killed.incomplete());
        const qint64 packets = find(probe(file), "video")->packets;
        QVERIFY(packets > 2000);

        QString why;
        const avirepair::Outcome outcome = avirepair::repair(file, &why);
        QVERIFY2(outcome == avirepair::Outcome::Repaired, qPrintable(why));
        const avirepair::AviFacts repaired = avirepair::inspect(file);
        QVERIFY(repaired.sizesKept && repaired.hasIndex && !repaired.incomplete());
        QCOMPARE(repaired.videoFrames, packets);
        QCOMPARE(headerFrames(file), packets);
        const double end = packets / 30.0;
        const double at = seekTo(file, end - 0.5);
        QVERIFY2(at >= end - 1.5, qPrintable(QStringLiteral("%1 of %2").arg(at).arg(end)));
        QFile::remove(file);
    }

    // What is not a killed recording of ours, or is still being written, is not touched.
    void otherFilesAreLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::newRow("not an AVI") << "text" << int(avirepair::Outcome::NotAvi);
        QTest::newRow("complete recording") << "complete" << int(avirepair::Outcome::Complete);
        QTest::newRow("header only, no packets") << "header" << int(avirepair::Outcome::Complete);
        QTest::newRow("killed, but locked by its writer")
            << "locked" << int(avirepair::Outcome::InUse);
    }

    void otherFilesAreLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QString file = m_dir.filePath(kind + QStringLiteral(".avi"));
        FileLock writer;
        if (kind == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("RIFF this is no recording at all, only a note named like one\n");
        } else if (kind == QLatin1String("complete")) {
            useDemoDevices("camera,microphone");
            FilterGraph graph;
            startRecording(graph, file);
            QVERIFY(runFor(graph, 1.5));
            graph.stop();
            graph.setActive(false);
            QTRY_VERIFY_WITH_TIMEOUT(!graph.finishing(), 10000);
        } else if (kind == QLatin1String("header")) {
            file = killedRecording(QStringLiteral("full.avi"), 1.0, "camera,microphone");
            QVERIFY(!file.isEmpty());
            QFile full(file);
            QVERIFY(full.open(QIODevice::ReadOnly));
            const QByteArray bytes = full.readAll();
            const qsizetype movi = bytes.indexOf("movi");
            QVERIFY(movi > 0);
            QFile cut(m_dir.filePath(QStringLiteral("header.avi")));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(bytes.left(movi + 4));
            file = cut.fileName();
        } else {
            const QString killed =
                killedRecording(QStringLiteral("locked.avi"), 1.0, "camera,microphone");
            QVERIFY(killed == file);
            // Another copy of the program, still writing it, holds its lock.
            writer = FileLock::tryLock(file, false);
            QVERIFY(writer.held());
        }
        const FileStamp before = stampOf(file);
        QCOMPARE(int(avirepair::repair(file)), outcome);
        const FileStamp after = stampOf(file);
        QCOMPARE(after.hash, before.hash);
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(after.mtimeNs, before.mtimeNs);
    }

    // The background pass over a folder: leftovers of a killed repair go, killed recordings
    // are completed, the rest stays; the window's thread is never held up.
    void repairerGoesThroughAFolder()
    {
        QTemporaryDir folder(QDir::tempPath() + "/vidorra-repairer-XXXXXX");
        const QString killed = killedRecording(QStringLiteral("7.avi"), 1.5, "camera,microphone");
        QVERIFY(!killed.isEmpty());
        const QString mine = folder.filePath(QStringLiteral("7.avi"));
        QVERIFY(QFile::rename(killed, mine));
        const QString note = folder.filePath(QStringLiteral("notes.avi.txt"));
        QFile n(note);
        QVERIFY(n.open(QIODevice::WriteOnly));
        n.write("not a recording");
        n.close();
        const QString leftover = avirepair::temporaryPathIn(folder.path());
        QVERIFY(
            !QFileInfo(leftover).fileName().contains(QLatin1String("avi"), Qt::CaseInsensitive));
        QFile l(leftover);
        QVERIFY(l.open(QIODevice::WriteOnly));
        l.write("half a copy");
        l.close();

        RecordingRepairer repairer;
        QSignalSpy done(&repairer, &RecordingRepairer::finished);
        repairer.start(folder.path(), {mine, note});
        QVERIFY(repairer.running());
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
        QCOMPARE(done.at(0).at(0).toStringList(), QStringList{mine});
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(avirepair::inspect(mine).hasIndex);
        QCOMPARE(digest(note),
                 QCryptographicHash::hash("not a recording", QCryptographicHash::Sha256));
    }

    // A picture no codec can shrink (noise) is held to the ceiling: about 8 Mbit/s instead of
    // 50 and more, every frame still in the file.
    void noiseStaysUnderTheCeiling()
    {
        qputenv("VIDORRA_DEMO_PATTERN", "snow");
        useDemoDevices("hdcamera,microphone");
        const QString file = m_dir.filePath(QStringLiteral("noise.avi"));
        {
            SampleGrabber grabber;
            FilterGraph graph;
            graph.setGrabber(&grabber);
            startRecording(graph, file);
            QVERIFY(runFor(graph, 6.0));
            graph.stop();
            graph.setActive(false);
            QTRY_VERIFY_WITH_TIMEOUT(!graph.finishing(), 20000);
        }
        qunsetenv("VIDORRA_DEMO_PATTERN");
        const QList<qint64> sizes = packetSizes(file, "v:0");
        const qint64 bytes = std::accumulate(sizes.begin(), sizes.end(), qint64(0));
        const int frames = int(sizes.size());
        const double seconds = frames / 30.0;
        const double mbits = bytes * 8 / seconds / 1e6;
        qInfo("%d frames, %.2f Mbit/s", frames, mbits);
        QVERIFY2(frames >= 6 * 30 - 3, qPrintable(QString::number(frames)));
        // The ceiling averages over a second; one key frame may stand above it.
        QVERIFY2(mbits <= 8.0 * 1.15, qPrintable(QString::number(mbits)));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--record-child") == 0) {
        static SampleGrabber grabber;
        static FilterGraph graph;
        graph.setGrabber(&grabber);
        return recordUntilKilled(graph, QString::fromLocal8Bit(argv[2]), startRecording);
    }
    TestAviRepair test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_avi_repair.moc"
