#pragma once
// A real PulseAudio server of the test's own: Debian's pulseaudio in a temporary folder, with
// a null sink ("Speakers", whose monitor is a source) and a pipe source ("Microphone") that
// the test plays a tone into. The test process reaches it through PULSE_SERVER, and so do
// GStreamer's pulse elements, its device provider and libpulse.

#include "core/media/gst/GstHandle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace mediatest
{

class PulseServer
{
public:
    PulseServer()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~PulseServer() { stop(); }

    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }
    QString micPipe() const { return m_dir.filePath(QStringLiteral("mic.fifo")); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("runtime")); }

    // Points this process at the server (whether it runs or not).
    void useFromThisProcess() const
    {
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket()));
    }

    // Starts the server and waits until it answers, with `defaultSource` as the default.
    bool start(const QString& defaultSource = QStringLiteral("mic"))
    {
        // The pipe source makes its pipe anew and refuses to start over an old one.
        QFile::remove(micPipe());
        QFile script(m_dir.filePath(QStringLiteral("server.pa")));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        script.write(
            QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                           "load-module module-null-sink sink_name=speakers "
                           "sink_properties=device.description=Speakers\n"
                           "load-module module-pipe-source source_name=mic file=%2 format=s16le "
                           "rate=48000 channels=2 source_properties=device.description=Microphone\n"
                           "set-default-source %3\n")
                .arg(socket(), micPipe(), defaultSource)
                .toUtf8());
        script.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that crashes or times out takes its server with it.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Running as root in user mode draws a warning and works; --system=false keeps the
        // per-user layout inside the temporary folder.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--log-level=error"), QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--file=") + script.fileName()});
        if (!m_server.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (m_server.state() != QProcess::Running)
                return false;
            if (QFile::exists(socket()) && pactl({QStringLiteral("info")}))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume();
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Stops the server dead (SIGSTOP), as a hung daemon: its socket stays, the kernel still
    // takes connections, and nothing answers them.
    void pause()
    {
        if (m_server.state() == QProcess::Running && !m_paused)
            m_paused = ::kill(pid_t(m_server.processId()), SIGSTOP) == 0;
    }
    // Kills the server outright (SIGKILL), as a crash does: its clients lose the connection.
    void kill()
    {
        resume();
        if (m_server.state() == QProcess::Running) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    void resume()
    {
        if (m_paused)
            ::kill(pid_t(m_server.processId()), SIGCONT);
        m_paused = false;
    }

    // Loads a module into the running server (a device plugged in); its index, or empty.
    QString loadModule(const QStringList& args) const
    {
        QString index;
        if (!pactl(QStringList{QStringLiteral("load-module")} + args, &index))
            return {};
        return index.trimmed();
    }
    bool unloadModule(const QString& index) const
    {
        return pactl({QStringLiteral("unload-module"), index});
    }

    // Runs pactl against the server; its output in `out`.
    bool pactl(const QStringList& args, QString* out = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(10000))
            return false;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir{QDir::tempPath() + "/vidorra-pulse-XXXXXX"};
    QProcess m_server;
    bool m_paused = false;
};

// A live tone at the pace of the clock: into the server's pipe source, as a microphone hears
// a whistle, or into its speakers, as a program plays one.
class TonePlayer
{
public:
    static QString intoSpeakers() { return QStringLiteral("pulsesink device=speakers"); }

    // The pipe is written without blocking: the server stops reading it whenever nothing
    // records, and a writer stuck in write() could never be stopped.
    bool startIntoPipe(int frequency, const QString& pipe)
    {
        m_fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        return start(frequency, QStringLiteral("fdsink fd=%1").arg(m_fd));
    }

    bool start(int frequency, const QString& sink)
    {
        const QString launch =
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.5 ! "
                           "audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved ! %2")
                .arg(frequency)
                .arg(sink);
        GError* raw = nullptr;
        m_pipeline = ElementHandle::adopt(gst_parse_launch(launch.toUtf8().constData(), &raw));
        GstHandle<GError> error = GstHandle<GError>::adopt(raw);
        if (!m_pipeline || error)
            return false;
        return gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) !=
               GST_STATE_CHANGE_FAILURE;
    }
    void stop()
    {
        if (m_pipeline)
            gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        m_pipeline.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ~TonePlayer() { stop(); }

private:
    ElementHandle m_pipeline;
    int m_fd = -1;
};

} // namespace mediatest
