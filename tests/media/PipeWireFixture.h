#pragma once
// A PipeWire stack of the test's own, as a desktop runs it: pipewire, wireplumber and
// pipewire-pulse on a private D-Bus session bus, in a temporary folder that is their runtime
// folder, home and configuration, so that nothing of the machine's (its servers, sockets,
// settings or remembered defaults) is seen or changed. There is no sound card: PipeWire's
// dummy driver paces the graph. A virtual microphone (pw-loopback; its source side is the
// "Test Microphone" node, the default source) hears whatever is played into its feed sink,
// and the stack can play a live tone there. The test process reaches the stack through
// useFromThisProcess(), and so do GStreamer's pipewire and pulse elements and providers.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace mediatest
{

class PipeWireStack
{
public:
    // The servers that pause() stops: pipewire runs the graph and its clock, pipewire-pulse
    // speaks for every pulse client (pulsesrc, pactl) and holds their streams in the graph:
    // stopped alone, it stalls the graph too while the tone (a pulse client) plays.
    enum Server { PipeWire = 1, Pulse = 2, Servers = PipeWire | Pulse };

    static QString micName() { return QStringLiteral("vidorra_test_mic"); }
    static QString micDescription() { return QStringLiteral("Test Microphone"); }
    // The loopback's other side, an ordinary sink: what plays into it is what the mic hears.
    // The pulse side lists its monitor ("Monitor of Test Microphone Feed") as a source too.
    static QString feedName() { return QStringLiteral("vidorra_test_mic_feed"); }
    static QString feedDescription() { return QStringLiteral("Test Microphone Feed"); }

    PipeWireStack()
    {
        const QDir dir(m_dir.path());
        for (const char* sub : {"runtime", "home", "config", "state", "cache", "data", "pipewire",
                                "wireplumber", "logs"})
            dir.mkpath(QString::fromLatin1(sub));
        // libpulse and PipeWire refuse a runtime folder that others may enter.
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~PipeWireStack() { stop(); }
    PipeWireStack(const PipeWireStack&) = delete;
    PipeWireStack& operator=(const PipeWireStack&) = delete;

    QString folder() const { return m_dir.path(); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("runtime")); }
    QString pipewireSocket() const { return runtimeDir() + QStringLiteral("/pipewire-0"); }
    QString pulseSocket() const { return runtimeDir() + QStringLiteral("/pulse/native"); }
    QString pulseServer() const { return QStringLiteral("unix:") + pulseSocket(); }
    QString busAddress() const { return QStringLiteral("unix:path=") + runtimeDir() + "/bus"; }

    qint64 busPid() const { return pidOf(m_bus); }
    qint64 pipewirePid() const { return pidOf(m_pipewire); }
    qint64 wireplumberPid() const { return pidOf(m_wireplumber); }
    qint64 pulsePid() const { return pidOf(m_pulse); }
    qint64 loopbackPid() const { return pidOf(m_loopback); }
    qint64 tonePid() const { return pidOf(m_tone); }
    // How long the last start() took, in milliseconds.
    qint64 startTime() const { return m_startTime; }

    // Points this process at the stack (whether it runs or not): PipeWire clients find its
    // socket in the runtime folder, pulse clients go to pipewire-pulse.
    void useFromThisProcess() const
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
        qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
        qunsetenv("PIPEWIRE_REMOTE"); // a name of the machine's would win over the folder
        qputenv("PULSE_SERVER", pulseServer().toUtf8());
    }

    // Starts the bus, the three servers and the microphone, and waits until each answers
    // and the microphone is the default source.
    bool start()
    {
        QElapsedTimer clock;
        clock.start();
        const bool started = startServers() && addSource();
        m_startTime = clock.elapsed();
        if (!started) {
            qWarning("the PipeWire stack did not start:\n%s", qPrintable(logs()));
            stop();
        }
        return started;
    }

    // Everything torn down in order and started again in the same folder (same sockets);
    // a tone that played plays again.
    bool restart()
    {
        const int tone = m_toneFrequency;
        stop();
        return start() && (tone == 0 || playTone(tone));
    }

    void stop()
    {
        resume();
        stopTone();
        for (QProcess* p :
             {m_loopback.get(), m_pulse.get(), m_wireplumber.get(), m_pipewire.get(), m_bus.get()})
            end(p);
    }

    // A live tone of `frequency` Hz, half of full scale, into the microphone's feed: a
    // gst-launch of its own, so that a hung or killed stack never holds up the test process.
    // Returns once pipewire-pulse has its stream on the feed sink.
    bool playTone(int frequency = 1000)
    {
        stopTone();
        m_tone = makeProcess(QStringLiteral("tone"));
        // A client like any other: the test's own environment (and GStreamer registry).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), pulseServer());
        m_tone->setProcessEnvironment(env);
        m_tone->start(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("is-live=true"),
             QStringLiteral("wave=sine"), QStringLiteral("freq=%1").arg(frequency),
             QStringLiteral("volume=0.5"), QStringLiteral("!"),
             QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=2"), QStringLiteral("!"),
             QStringLiteral("pulsesink"), QStringLiteral("device=") + feedName(),
             // Written as it comes: a sink that syncs slaves the pulse stream's
             // clock to the pipeline's, and where the two part by more than 40 ms
             // (through pipewire-pulse they do, every second or two) it skips to
             // catch up; the microphone would hear a gap each time.
             QStringLiteral("sync=false"), QStringLiteral("client-name=vidorra-test-tone")});
        if (!m_tone->waitForStarted(10000))
            return false;
        m_toneFrequency = frequency;
        const bool playing = waitFor(
            20000,
            [this] {
                if (m_tone->state() != QProcess::Running)
                    return false;
                QString sinks, inputs;
                if (!pactl(
                        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")},
                        &sinks) ||
                    !pactl({QStringLiteral("list"), QStringLiteral("short"),
                            QStringLiteral("sink-inputs")},
                           &inputs))
                    return false;
                const QString feed = column(sinks, 1, feedName(), 0);
                return !feed.isEmpty() && !column(inputs, 1, feed, 1).isEmpty();
            },
            m_tone.get());
        if (!playing)
            qWarning("the test tone did not reach the feed sink:\n%s", qPrintable(logs()));
        return playing;
    }
    void stopTone()
    {
        m_toneFrequency = 0;
        // At once: a player whose server hangs would not act on a polite request.
        if (m_tone && m_tone->state() != QProcess::NotRunning) {
            m_tone->kill();
            m_tone->waitForFinished(5000);
        }
        m_tone.reset();
    }

    // The microphone unplugged: the loopback ends, its nodes go. Returns once pipewire-pulse
    // no longer lists the source.
    bool removeSource()
    {
        stopTone();
        end(m_loopback.get());
        m_loopback.reset();
        return waitFor(15000, [this] {
            QString sources;
            return pactl(
                       {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
                       &sources) &&
                   column(sources, 1, micName(), 1).isEmpty();
        });
    }

    // The microphone plugged in (again), made the default source. Returns once pipewire-pulse
    // reports it as the default.
    bool addSource()
    {
        if (m_loopback && m_loopback->state() != QProcess::NotRunning)
            return true;
        m_loopback = makeProcess(QStringLiteral("loopback"));
        m_loopback->setProcessEnvironment(serverEnvironment());
        m_loopback->start(QStringLiteral("pw-loopback"),
                          {QStringLiteral("--name=vidorra_test_loopback"),
                           QStringLiteral("--capture-props=media.class=Audio/Sink node.name=%1 "
                                          "node.description=\"%2\"")
                               .arg(feedName(), feedDescription()),
                           QStringLiteral("--playback-props=media.class=Audio/Source node.name=%1 "
                                          "node.description=\"%2\"")
                               .arg(micName(), micDescription())});
        if (!m_loopback->waitForStarted(10000))
            return false;
        const auto listed = [this] {
            QString sources;
            return m_loopback->state() == QProcess::Running &&
                   pactl(
                       {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
                       &sources) &&
                   !column(sources, 1, micName(), 1).isEmpty();
        };
        if (!waitFor(15000, listed, m_loopback.get()))
            return false;
        // WirePlumber would pick the only source by itself; said outright, the choice does
        // not depend on what else a test plugs in.
        pactl({QStringLiteral("set-default-source"), micName()});
        return waitFor(
            15000, [this] { return defaultSource() == micName(); }, m_loopback.get());
    }

    QString defaultSource() const
    {
        QString info;
        if (!pactl({QStringLiteral("info")}, &info))
            return {};
        for (const QString& line : info.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Default Source: ")))
                return line.mid(16).trimmed();
        return {};
    }

    // Stops the servers dead (SIGSTOP), as a hung stack: their sockets stay, the kernel still
    // takes connections, nothing answers them and the graph's clock stands. The loopback and
    // the tone player are clients: they wait with everyone else.
    void pause(int servers = Servers)
    {
        if (servers & Pulse)
            sendSignal(m_pulse.get(), SIGSTOP, m_pulsePaused);
        if (servers & PipeWire)
            sendSignal(m_pipewire.get(), SIGSTOP, m_pipewirePaused);
    }
    void resume()
    {
        if (m_pipewirePaused)
            ::kill(pid_t(pipewirePid()), SIGCONT);
        if (m_pulsePaused)
            ::kill(pid_t(pulsePid()), SIGCONT);
        m_pipewirePaused = m_pulsePaused = false;
    }

    // The servers crash (SIGKILL of pipewire and pipewire-pulse). Their clients (wireplumber,
    // the loopback, the tone) lose the connection and end by themselves; whatever has not
    // ended after a while is ended, so that start() may follow.
    void kill()
    {
        m_pipewirePaused = m_pulsePaused = false; // SIGKILL ends a stopped process too
        for (QProcess* p : {m_pipewire.get(), m_pulse.get()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_toneFrequency = 0;
        for (QProcess* p : {m_tone.get(), m_loopback.get(), m_wireplumber.get()}) {
            if (p && p->state() != QProcess::NotRunning && !p->waitForFinished(5000))
                end(p);
        }
    }

    bool pactl(const QStringList& args, QString* out = nullptr) const
    {
        QProcessEnvironment env = serverEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), pulseServer());
        return run(QStringLiteral("pactl"), args, env, out);
    }
    bool pwCli(const QStringList& args, QString* out = nullptr) const
    {
        return run(QStringLiteral("pw-cli"), args, serverEnvironment(), out);
    }

    // What the servers wrote, for a failure's message.
    QString logs(int tail = 4000) const
    {
        QString text;
        const QDir dir(m_dir.filePath(QStringLiteral("logs")));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                text += QStringLiteral("--- %1\n%2")
                            .arg(name, QString::fromUtf8(f.readAll().right(tail)));
        }
        return text;
    }

private:
    static qint64 pidOf(const std::unique_ptr<QProcess>& p)
    {
        return p && p->state() != QProcess::NotRunning ? p->processId() : 0;
    }

    // Polls in small steps until `ready`; gives up early once `child` (if any) has ended.
    template <typename Ready>
    static bool waitFor(int timeout, Ready ready, const QProcess* child = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout) {
            if (ready())
                return true;
            if (child && child->state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    // The value in column `want` of the row whose column `key` is `value`, in pactl's short
    // listing (tab-separated).
    static QString column(const QString& listing, int key, const QString& value, int want)
    {
        for (const QString& row : listing.split(QLatin1Char('\n'))) {
            const QStringList cells = row.split(QLatin1Char('\t'));
            if (cells.size() > std::max(key, want) && cells.at(key) == value)
                return cells.at(want);
        }
        return {};
    }

    static bool run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                    QString* out)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        // A paused server leaves a client waiting for good.
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(2000);
            return false;
        }
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    std::unique_ptr<QProcess> makeProcess(const QString& log, bool readOutput = false) const
    {
        auto p = std::make_unique<QProcess>();
        const QString file = m_dir.filePath(QStringLiteral("logs/%1.log").arg(log));
        if (!readOutput)
            p->setStandardOutputFile(file, QIODevice::Append);
        p->setStandardErrorFile(file, QIODevice::Append);
        // The stack dies with the test, even when the test crashes or times out; SIGKILL
        // because a paused server would keep any other signal pending.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        return p;
    }

    QProcessEnvironment serverEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_CONFIG_PATH",
              "PULSE_SINK", "PULSE_SOURCE", "PIPEWIRE_REMOTE", "PIPEWIRE_LATENCY", "PIPEWIRE_NODE",
              "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        // Either folder replaces every other place these servers would read settings from.
        env.insert(QStringLiteral("PIPEWIRE_CONFIG_DIR"),
                   m_dir.filePath(QStringLiteral("pipewire")));
        env.insert(QStringLiteral("WIREPLUMBER_CONFIG_DIR"),
                   m_dir.filePath(QStringLiteral("wireplumber")));
        return env;
    }

    bool writeFile(const QString& path, const QByteArray& text) const
    {
        QFile f(m_dir.filePath(path));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    }

    bool writeConfiguration() const
    {
        // PipeWire's own defaults, less whatever reaches beyond the folder: no portal, no X11
        // bell, no hardware plugins; the dummy driver paces the graph as a sound card would.
        const QByteArray common = "context.spa-libs = {\n"
                                  "    audio.convert.* = audioconvert/libspa-audioconvert\n"
                                  "    support.*       = support/libspa-support\n"
                                  "}\n";
        const QByteArray rt = "    { name = libpipewire-module-rt args = { nice.level = -11 }\n"
                              "      flags = [ ifexists nofail ] }\n";
        bool ok = writeFile(
            QStringLiteral("pipewire/pipewire.conf"),
            "context.properties = {\n"
            "    core.daemon = true\n"
            "    core.name = pipewire-0\n"
            "    link.max-buffers = 16\n"
            "    default.clock.rate = 48000\n"
            // Cycles of 21 ms at the least, as Debian's own settings have on a virtual
            // machine: where the servers get no real-time scheduling and the machine is busy,
            // 5 ms cycles (what a pulse client's 10 ms asks for) are missed, and each missed
            // cycle is sound that never was.
            "    default.clock.min-quantum = 1024\n"
            "    log.level = 2\n"
            "}\n" +
                common + "context.modules = [\n" + rt +
                "    { name = libpipewire-module-protocol-native }\n"
                "    { name = libpipewire-module-profiler }\n"
                "    { name = libpipewire-module-metadata }\n"
                "    { name = libpipewire-module-spa-device-factory }\n"
                "    { name = libpipewire-module-spa-node-factory }\n"
                "    { name = libpipewire-module-client-node }\n"
                "    { name = libpipewire-module-client-device }\n"
                "    { name = libpipewire-module-access }\n"
                "    { name = libpipewire-module-adapter }\n"
                "    { name = libpipewire-module-link-factory }\n"
                "    { name = libpipewire-module-session-manager }\n"
                "]\n"
                "context.objects = [\n"
                "    { factory = spa-node-factory\n"
                "      args = { factory.name = support.node.driver node.name = Dummy-Driver\n"
                "               node.group = pipewire.dummy priority.driver = 20000 } }\n"
                "    { factory = spa-node-factory\n"
                "      args = { factory.name = support.node.driver node.name = Freewheel-Driver\n"
                "               priority.driver = 19000 node.group = pipewire.freewheel\n"
                "               node.freewheel = true } }\n"
                "]\n");
        // No module-always-sink: the feed is a sink, and a test that removes the microphone
        // should not find a stand-in in its place.
        ok = ok && writeFile(QStringLiteral("pipewire/pipewire-pulse.conf"),
                             "context.properties = { log.level = 2 }\n" + common +
                                 "context.modules = [\n" + rt +
                                 "    { name = libpipewire-module-protocol-native }\n"
                                 "    { name = libpipewire-module-client-node }\n"
                                 "    { name = libpipewire-module-adapter }\n"
                                 "    { name = libpipewire-module-metadata }\n"
                                 "    { name = libpipewire-module-protocol-pulse }\n"
                                 "]\n"
                                 "pulse.properties = { server.address = [ \"unix:native\" ]\n"
                                 "    pulse.min.quantum = 1024/48000 }\n"
                                 "pulse.cmd = [ ]\n");
        // The clients the stack starts (pw-loopback, pw-cli) read theirs from the same folder.
        // The loopback is in the graph: without real-time scheduling a busy machine makes it
        // miss cycles, and the microphone hears gaps.
        const QByteArray client = "context.properties = { log.level = 0 }\n" + common +
                                  "context.modules = [\n" + rt +
                                  "    { name = libpipewire-module-protocol-native }\n"
                                  "    { name = libpipewire-module-client-node }\n"
                                  "    { name = libpipewire-module-client-device }\n"
                                  "    { name = libpipewire-module-adapter }\n"
                                  "    { name = libpipewire-module-metadata }\n"
                                  "    { name = libpipewire-module-session-manager }\n"
                                  "]\n";
        ok = ok && writeFile(QStringLiteral("pipewire/client.conf"), client) &&
             writeFile(QStringLiteral("pipewire/client-rt.conf"), client);
        // WirePlumber: the package's scripts with the device monitors off (no ALSA, camera or
        // Bluetooth device of the machine's is looked at), and its main and policy parts only.
        ok = ok &&
             writeFile(QStringLiteral("wireplumber/wireplumber.conf"),
                       "context.properties = { log.level = 2\n"
                       "    wireplumber.script-engine = lua-scripting }\n" +
                           common +
                           "context.modules = [\n"
                           "    { name = libpipewire-module-protocol-native }\n"
                           "    { name = libpipewire-module-client-node }\n"
                           "    { name = libpipewire-module-client-device }\n"
                           "    { name = libpipewire-module-adapter }\n"
                           "    { name = libpipewire-module-metadata }\n"
                           "    { name = libpipewire-module-session-manager }\n"
                           "]\n"
                           "wireplumber.components = [\n"
                           "    { name = libwireplumber-module-lua-scripting, type = module }\n"
                           "    { name = main.lua, type = config/lua }\n"
                           "    { name = policy.lua, type = config/lua }\n"
                           "]\n");
        for (const QString& part : {QStringLiteral("main.lua.d"), QStringLiteral("policy.lua.d")}) {
            const QDir from(QStringLiteral("/usr/share/wireplumber/") + part);
            const QDir to(m_dir.filePath(QStringLiteral("wireplumber/") + part));
            if (!from.exists())
                return false;
            to.mkpath(QStringLiteral("."));
            for (const QString& name : from.entryList({QStringLiteral("*.lua")}, QDir::Files)) {
                QFile::remove(to.filePath(name));
                ok = ok && QFile::copy(from.filePath(name), to.filePath(name));
            }
        }
        return ok && writeFile(QStringLiteral("wireplumber/main.lua.d/60-vidorra-test.lua"),
                               "alsa_monitor.enabled = false\n"
                               "v4l2_monitor.enabled = false\n"
                               "libcamera_monitor.enabled = false\n");
    }

    bool startServers()
    {
        if (!writeConfiguration())
            return false;
        const QProcessEnvironment env = serverEnvironment();

        // The bus first: it says its address once it listens. A socket left by a bus that
        // was killed would keep it from listening.
        QFile::remove(runtimeDir() + QStringLiteral("/bus"));
        m_bus = makeProcess(QStringLiteral("dbus"), true);
        m_bus->setProcessEnvironment(env);
        m_bus->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--address=") + busAddress(),
                      QStringLiteral("--print-address")});
        QByteArray address;
        if (!m_bus->waitForStarted(10000) ||
            !waitFor(
                10000, [&] { return (address += m_bus->readAllStandardOutput()).contains('\n'); },
                m_bus.get()))
            return false;

        m_pipewire = makeProcess(QStringLiteral("pipewire"));
        m_pipewire->setProcessEnvironment(env);
        m_pipewire->start(QStringLiteral("pipewire"), {});
        if (!m_pipewire->waitForStarted(10000) ||
            !waitFor(
                20000,
                [this] {
                    return pwCli({QStringLiteral("info"), QStringLiteral("0")});
                },
                m_pipewire.get()))
            return false;

        m_wireplumber = makeProcess(QStringLiteral("wireplumber"));
        m_wireplumber->setProcessEnvironment(env);
        m_wireplumber->start(QStringLiteral("wireplumber"), {});
        m_pulse = makeProcess(QStringLiteral("pipewire-pulse"));
        m_pulse->setProcessEnvironment(env);
        m_pulse->start(QStringLiteral("pipewire-pulse"), {});
        if (!m_wireplumber->waitForStarted(10000) || !m_pulse->waitForStarted(10000))
            return false;
        // WirePlumber is up once its "default" metadata (where the default devices are kept)
        // is there.
        const bool sessionManager = waitFor(
            20000,
            [this] {
                QString objects;
                return m_wireplumber->state() == QProcess::Running &&
                       pwCli({QStringLiteral("ls"), QStringLiteral("Metadata")}, &objects) &&
                       objects.contains(QLatin1String("metadata.name = \"default\""));
            },
            m_wireplumber.get());
        return sessionManager &&
               waitFor(
                   20000, [this] { return pactl({QStringLiteral("info")}); }, m_pulse.get());
    }

    // Politely, then for good.
    static void end(QProcess* p)
    {
        if (!p || p->state() == QProcess::NotRunning)
            return;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    static void sendSignal(QProcess* p, int sig, bool& flag)
    {
        if (p && p->state() == QProcess::Running && !flag)
            flag = ::kill(pid_t(p->processId()), sig) == 0;
    }

    QTemporaryDir m_dir{QDir::tempPath() + "/vidorra-pw-XXXXXX"};
    std::unique_ptr<QProcess> m_bus, m_pipewire, m_wireplumber, m_pulse, m_loopback, m_tone;
    bool m_pipewirePaused = false;
    bool m_pulsePaused = false;
    int m_toneFrequency = 0;
    qint64 m_startTime = 0;
};

} // namespace mediatest
