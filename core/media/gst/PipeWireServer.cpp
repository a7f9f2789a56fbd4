#include "core/media/gst/PipeWireServer.h"

#include <QByteArray>
#include <QDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace media
{

QString pipeWireSocketPath()
{
    QString name = qEnvironmentVariable("PIPEWIRE_REMOTE");
    if (name.isEmpty())
        name = QStringLiteral("pipewire-0");
    if (QDir::isAbsolutePath(name))
        return name;
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (!folder.isEmpty())
            return folder + QLatin1Char('/') + name;
    }
    return {};
}

namespace
{
bool socketAnswers(const QString& socketPath)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Without waiting: a server that is stopped leaves each connection in its queue, and once
    // the queue is full a waiting connect would wait for good.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A socket file left by a server that has gone refuses the connection; one whose queue is
    // full takes none (EAGAIN): neither answers.
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}
} // namespace

bool pipeWireServerAnswers()
{
    return socketAnswers(pipeWireSocketPath());
}

QString pulseSocketPath()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.isEmpty()) {
        // Only a local socket is named here; "unix:PATH", or a bare path.
        const QString path = server.startsWith(QLatin1String("unix:")) ? server.mid(5) : server;
        return QDir::isAbsolutePath(path) ? path : QString();
    }
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/pulse/native");
}

bool pulseServerAnswers()
{
    return socketAnswers(pulseSocketPath());
}

} // namespace media
