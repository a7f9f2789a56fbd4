#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private X server on a free display, as on a desktop without a GPU; no window manager.
struct XServer {
    QProcess server;
    QString display;
    // `screen`: the screen's size and depth, as Xvfb takes it ("1280x1024x24"); `extra`: more
    // of the server's arguments (e.g. "-extension MIT-SHM" for a server without shared memory,
    // as a remote display is).
    bool start(const QString& screen, const QStringList& extra = {})
    {
        // -displayfd: the server picks a free display and writes its number on stdout.
        server.start(QStringLiteral("Xvfb"),
                     QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                 QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                         extra);
        if (!server.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && server.waitForReadyRead(15000))
            out += server.readAllStandardOutput();
        display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return out.contains('\n');
    }
    ~XServer()
    {
        server.terminate();
        server.waitForFinished(10000);
    }
};

// A reparenting window manager (openbox) on an X server: every top-level window gets a frame
// of the manager's, and full-screen requests are answered, as on a user's desktop.
struct WindowManager {
    QProcess manager;
    QString failure; // why it did not come up
    // Starts the manager and waits until it has taken the screen (it announces itself on the
    // root window). False when it is not installed or does not come up.
    bool start(const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        manager.setProcessEnvironment(env);
        manager.setProcessChannelMode(QProcess::MergedChannels); // GLib writes messages on stdout
        manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!manager.waitForStarted(10000)) {
            failure = manager.errorString();
            return false;
        }
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QProcess prop;
            prop.setProcessEnvironment(env);
            prop.start(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            prop.waitForFinished(5000);
            const QByteArray answer = prop.readAllStandardOutput() + prop.readAllStandardError();
            if (answer.contains("window id"))
                return true;
            failure = QString::fromLocal8Bit(answer);
            // Polling for the manager's mark (no event loop runs yet), watching it meanwhile.
            if (manager.waitForFinished(50)) {
                failure = QStringLiteral("it ended (%1): ").arg(manager.exitCode()) +
                          QString::fromLocal8Bit(manager.readAllStandardOutput());
                return false;
            }
        }
        failure = QStringLiteral("it did not take the screen: ") + failure +
                  QString::fromLocal8Bit(manager.readAllStandardOutput());
        return false;
    }
    ~WindowManager()
    {
        manager.terminate();
        manager.waitForFinished(10000);
    }
};

// A private Wayland compositor: weston, headless, drawing with pixman, as on a desktop without
// a GPU; its screen can be read back (weston-screenshooter, allowed by --debug).
struct Weston {
    QProcess compositor;
    QTemporaryDir runtime; // XDG_RUNTIME_DIR of the compositor and its clients
    QString socket;
    bool start(const QSize& screen)
    {
        if (!runtime.isValid())
            return false;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        socket = QStringLiteral("vidorra-test-%1").arg(QCoreApplication::applicationPid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        compositor.setProcessEnvironment(env);
        compositor.setProcessChannelMode(QProcess::MergedChannels);
        compositor.start(QStringLiteral("weston"),
                         {QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--use-pixman"),
                          QStringLiteral("--width=%1").arg(screen.width()),
                          QStringLiteral("--height=%1").arg(screen.height()),
                          QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0"),
                          QStringLiteral("--debug")});
        if (!compositor.waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(20000);
        // Polling for its socket: no event loop runs yet.
        while (!QFile::exists(runtime.filePath(socket))) {
            if (deadline.hasExpired() || compositor.waitForFinished(50))
                return false;
        }
        return true;
    }
    // The whole screen as the compositor shows it; null when it cannot be read.
    QImage screenshot()
    {
        QTemporaryDir into;
        QProcess shooter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(into.path());
        shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
        if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
            return {};
        const QStringList shots = QDir(into.path()).entryList({QStringLiteral("*.png")});
        return shots.isEmpty() ? QImage() : QImage(into.filePath(shots.first()));
    }
    ~Weston()
    {
        compositor.terminate();
        compositor.waitForFinished(10000);
    }
};
