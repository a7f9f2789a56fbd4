// Recording through the real graph from the demo camera and microphone, checked with ffprobe.
#include "core/media/graph/FilterGraph.h"
#include "core/media/SampleGrabber.h"
#include "tests/support/MediaProbe.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace mediatest;

class TestMediaRecording : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir{QDir::tempPath() + "/vidorra-rec-XXXXXX"};

    // Builds the camera graph the way the camera start does, each wiring step on its own.
    static void startCapture(FilterGraph& graph, const QString& file, const char* devices)
    {
        useDemoDevices(devices);
        DeviceEnum video(DeviceEnum::Category::Video);
        DeviceEnum audio(DeviceEnum::Category::Audio);
        graph.setVideoSource(video.moniker(0));
        graph.setAudioSource(audio.moniker(0));
        graph.setMode(FilterGraph::Mode::Capture);
        graph.setActive(true);
        auto tryStep = [](auto&& step) {
            try {
                step();
            } catch (const MediaError&) {
            }
        };
        if (graph.hasVideoSource())
            tryStep([&] { graph.renderPreview(); });
        if (!file.isEmpty()) {
            tryStep([&] { graph.setOutputFileName(file); });
            if (graph.hasVideoSource())
                tryStep([&] { graph.renderCaptureVideo(); });
            if (graph.hasAudioSource())
                tryStep([&] { graph.renderCaptureAudio(); });
        }
        graph.run();
    }

public:
    static void startChild(FilterGraph& graph, const QString& file)
    {
        startCapture(graph, file, "camera,microphone");
    }

private Q_SLOTS:
    void liveRecording_data();
    void liveRecording();
    void stopCompletesFileWithIndexAndGraphGoesIdle();
    void failedRunThrowsMediaError();
    void killedRecordingStillPlays();
    void playbackRateVolumeAndPositions();
};

void TestMediaRecording::liveRecording_data()
{
    QTest::addColumn<QByteArray>("devices");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::newRow("camera and microphone")
        << QByteArray("camera,microphone") << "avenc_mpeg4" << true << true;
    QTest::newRow("no camera: sound only")
        << QByteArray("microphone") << "avenc_mpeg4" << false << true;
    QTest::newRow("no microphone: picture only")
        << QByteArray("camera") << "avenc_mpeg4" << true << false;
    QTest::newRow("no encoder: sound only")
        << QByteArray("camera,microphone") << "vidorra_no_such_encoder" << false << true;
}

void TestMediaRecording::liveRecording()
{
    QFETCH(QByteArray, devices);
    QFETCH(QString, encoder);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    const QString file =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())
                           .replace(QRegularExpression(QStringLiteral("\\W+")), "_") +
                       QStringLiteral(".avi"));
    SampleGrabber grabber;
    FilterGraph graph;
    graph.setGrabber(&grabber);
    graph.setEncoderName(encoder);
    startCapture(graph, file, devices.constData());
    QVERIFY(graph.recording());
    QVERIFY(runFor(graph, 5.0));
    if (QByteArray(devices).contains("camera"))
        QVERIFY(grabber.frameCount() > 0); // the preview ran beside the recording
    graph.stop();
    graph.setActive(false);
    QTRY_VERIFY_WITH_TIMEOUT(!graph.finishing(), 10000);

    const auto streams = probe(file);
    const StreamInfo* v = find(streams, "video");
    const StreamInfo* a = find(streams, "audio");
    QCOMPARE(v != nullptr, video);
    QCOMPARE(a != nullptr, audio);
    double videoEnd = 0, audioEnd = 0;
    if (v) {
        QCOMPARE(v->codecName, QStringLiteral("mpeg4"));
        QVERIFY2(v->packets >= qint64(0.95 * 5 * 30),
                 qPrintable(QStringLiteral("%1 frames").arg(v->packets)));
        videoEnd = double(v->packets) / 30.0;
    }
    if (a) {
        QVERIFY2(a->codecName.startsWith(QLatin1String("pcm_")), qPrintable(a->codecName));
        audioEnd = lastPacketTime(file, "a:0");
        QVERIFY2(audioEnd >= 4.75, qPrintable(QString::number(audioEnd)));
    }
    qInfo("%s: %lld video frames, video %.3f s, audio %.3f s", QTest::currentDataTag(),
          v ? v->packets : 0LL, videoEnd, audioEnd);
    if (v && a)
        QVERIFY2(std::abs(videoEnd - audioEnd) <= 0.1,
                 qPrintable(QStringLiteral("video %1 s, audio %2 s").arg(videoEnd).arg(audioEnd)));
}

void TestMediaRecording::stopCompletesFileWithIndexAndGraphGoesIdle()
{
    const QString file = m_dir.filePath(QStringLiteral("indexed.avi"));
    SampleGrabber grabber;
    FilterGraph graph;
    graph.setGrabber(&grabber);
    startCapture(graph, file, "camera,microphone");
    QVERIFY(runFor(graph, 1.0));
    QCOMPARE(graph.state(), FilterGraph::State::Running);
    graph.stop();
    QCOMPARE(graph.state(), FilterGraph::State::Stopped);
    graph.setActive(false);
    QCOMPARE(graph.state(), FilterGraph::State::None);
    QVERIFY(!grabber.hasFrame());
    // The recording completes its file on its own, right after the stop.
    QTRY_VERIFY_WITH_TIMEOUT(!graph.finishing(), 10000);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("idx1")); // the multiplexer wrote its index at the stop
}

void TestMediaRecording::failedRunThrowsMediaError()
{
    FilterGraph graph;
    QVERIFY_THROWS_EXCEPTION(MediaError, graph.run());
    QVERIFY_THROWS_EXCEPTION(MediaError, graph.pause());
    graph.stop(); // stopping with nothing built is no failure
    graph.setActive(true);
    QVERIFY_THROWS_EXCEPTION(MediaError, graph.renderFile(m_dir.filePath("missing.avi")));
    QFile junk(m_dir.filePath(QStringLiteral("junk.avi")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // A file that is there but cannot be rendered fails as it gets ready: an error, and
    // the graph is emptied.
    QSignalSpy failed(&graph, &FilterGraph::renderFailed);
    graph.renderFile(junk.fileName());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QVERIFY(graph.state() != FilterGraph::State::Running);
    QVERIFY(graph.active());
}

// The recording is made by a child process killed with SIGKILL while it records: its file
// never gets the index and header counts that the orderly stop writes.
void TestMediaRecording::killedRecordingStillPlays()
{
    const QString file = m_dir.filePath(QStringLiteral("killed.avi"));
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--record-child"), file});
    child.start();
    QVERIFY(child.waitForStarted());
    double position = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (child.canReadLine())
                position = child.readLine().trimmed().toDouble();
            return position >= 4.0;
        }(),
        60000);
    child.kill();
    QVERIFY(child.waitForFinished());

    const auto streams = probe(file);
    const StreamInfo* v = find(streams, "video");
    const StreamInfo* a = find(streams, "audio");
    QVERIFY(v && a);
    qInfo("killed at %.2f s: %lld video packets, audio to %.2f s", position, v->packets,
          lastPacketTime(file, "a:0"));
    // What was still inside the pipeline (encoder, queues) is lost with the process; what
    // reached the file plays: within a second of the time at the kill.
    QVERIFY2(v->packets >= qint64((position - 1.0) * 30), qPrintable(QString::number(v->packets)));
    QVERIFY2(lastPacketTime(file, "a:0") >= position - 1.0, "audio");

    FilterGraph graph;
    graph.setActive(true);
    QSignalSpy ready(&graph, &FilterGraph::prerolled);
    graph.renderFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
    QVERIFY2(graph.stopPosition() >= qint64((position - 1.0) * 1e7),
             qPrintable(QString::number(graph.stopPosition())));
    graph.run();
    QTRY_VERIFY_WITH_TIMEOUT(graph.currentPosition() >= qint64(1e7), 10000);
}

// What playback relies on: a rendered file, the remembered rate (0.0 kept but never sent),
// positions in 100-ns units with nothing before 0, the volume clamped and kept.
void TestMediaRecording::playbackRateVolumeAndPositions()
{
    const QString file = m_dir.filePath(QStringLiteral("film.avi"));
    {
        FilterGraph recorder;
        startCapture(recorder, file, "camera");
        QVERIFY(runFor(recorder, 4.0));
        recorder.stop();
    }
    FilterGraph graph;
    graph.setVolume(100000);
    QCOMPARE(graph.volume(), 10000);
    graph.setVolume(-5);
    QCOMPARE(graph.volume(), 0);
    graph.setRate(4.0); // no graph yet: only remembered
    QCOMPARE(graph.rate(), 4.0);

    graph.setActive(true);
    QSignalSpy ready(&graph, &FilterGraph::prerolled);
    graph.renderFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
    QVERIFY(std::abs(graph.stopPosition() - qint64(4e7)) < qint64(3e6));
    QCOMPARE(graph.state(), FilterGraph::State::Paused);
    QElapsedTimer wall;
    wall.start();
    graph.run();
    QTRY_VERIFY_WITH_TIMEOUT(graph.currentPosition() >= qint64(3e7), 10000);
    // Four times normal speed: 3 s of film in about 0.75 s.
    QVERIFY2(wall.elapsed() > 400 && wall.elapsed() < 2000,
             qPrintable(QString::number(wall.elapsed())));

    graph.setPositions(-qint64(5e7)); // before the start: from the start
    QTRY_VERIFY_WITH_TIMEOUT(graph.currentPosition() < qint64(1e7), 5000);

    graph.setRate(0.0); // refused by the framework, remembered all the same
    QCOMPARE(graph.rate(), 0.0);
    QCOMPARE(graph.state(), FilterGraph::State::Running);
    graph.pause();
    QCOMPARE(graph.state(), FilterGraph::State::Paused);

    // A new graph: 0.0 is not sent, the file plays at normal speed.
    graph.stop();
    graph.setActive(false);
    graph.setActive(true);
    graph.renderFile(file);
    QCOMPARE(graph.rate(), 0.0);
    wall.restart();
    graph.run();
    QTRY_VERIFY_WITH_TIMEOUT(graph.currentPosition() >= qint64(1e7), 10000);
    QVERIFY2(wall.elapsed() > 700, qPrintable(QString::number(wall.elapsed())));
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--record-child") == 0) {
        static SampleGrabber grabber;
        static FilterGraph graph;
        graph.setGrabber(&grabber);
        return recordUntilKilled(graph, QString::fromLocal8Bit(argv[2]),
                                 &TestMediaRecording::startChild);
    }
    TestMediaRecording test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_media_recording.moc"
