// Drives the engine the way the camera start does: preview into a video window plus a
// recording with sound, for a given camera size and time. Prints one line of figures.
//   record_bench WIDTH HEIGHT SECONDS OUTPUT.avi
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaInit.h"
#include "core/media/MediaSession.h"
#include "core/media/SampleGrabber.h"
#include "ui/widgets/VideoWindow.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/KeyPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    PreviewingApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS OUTPUT.avi\n", argv[0]);
        return 2;
    }
    const int width = QByteArray(argv[1]).toInt();
    const int height = QByteArray(argv[2]).toInt();
    const double seconds = QByteArray(argv[3]).toDouble();
    const QString output = QString::fromLocal8Bit(argv[4]);

    MediaSession session;
    SampleGrabber& grabber = session.grabber();
    VideoWindow window(nullptr);
    window.resize(640, 480);
    window.attachGrabber(&grabber);
    window.show();
    quint64 painted = 0;
    QObject::connect(&grabber, &SampleGrabber::frameReady, [&painted] { ++painted; });

    FilterGraph& graph = graphOf(session);
    DeviceEnum video(DeviceEnum::Category::Video);
    DeviceEnum audio(DeviceEnum::Category::Audio);
    session.setVideoDevice(video.moniker(0));
    session.setAudioDevice(audio.moniker(0));
    graph.setVideoCaps(QStringLiteral("video/x-raw,width=%1,height=%2").arg(width).arg(height));

    QElapsedTimer clock;
    clock.start();
    qint64 firstFrameMs = -1;
    QObject::connect(&grabber, &SampleGrabber::frameReady, [&] {
        if (firstFrameMs < 0 && grabber.hasFrame())
            firstFrameMs = clock.elapsed();
    });
    if (!session.startCamera(output) || !graph.recording()) {
        std::fprintf(stderr, "the camera graph does not record\n");
        return 1;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (graph.currentPosition() >= qint64(seconds * 1e7))
            app.quit();
    });
    poll.start(20);
    app.exec();
    const quint64 grabbed = grabber.frameCount();
    session.stop();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    std::printf("cpu_s=%.2f first_frame_ms=%lld grabbed=%llu painted=%llu expected=%llu "
                "peak_rss_kb=%ld\n",
                cpu, static_cast<long long>(firstFrameMs), static_cast<unsigned long long>(grabbed),
                static_cast<unsigned long long>(painted),
                static_cast<unsigned long long>(seconds * 30), usage.ru_maxrss);
    return 0;
}
