#include "app/Application.h"

#include "core/platform/Logging.h"

#include <QSocketNotifier>

#include <exception>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Application::Application(int& argc, char** argv) : PreviewingApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return PreviewingApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "a failure reached the application:" << e.what();
    } catch (...) {
        qCWarning(lcApp) << "a failure without a message reached the application";
    }
    ApplicationEvents1Exception();
    return false;
}

namespace
{
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the GUI thread does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

void installTerminationSignals(QObject* context, std::function<void()> handler)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler] {
        char buf[16];
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
        handler();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void prepareDisplayEnvironment()
{
    // The web view's sandbox cannot start as root; it needs to be told so before it exists.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A web view composes its whole top-level window through OpenGL at every repaint, and
    // without a GPU that is a software rasteriser redrawing the window for every video
    // frame. Its own software renderer keeps the window a plain raster one, whose repaints
    // cost what they cover. A backend the user chose is left alone.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Drawn in software, nothing in the program needs OpenGL; loading the display's GL
    // integration would still load the GL driver (without a GPU: Mesa and its LLVM), which
    // costs a tenth of a second of start-up and memory for nothing: on X11 its GLX/EGL
    // integration, on Wayland its EGL buffer integration (no such plugin named: none is
    // loaded; ~40 MiB less).
    if (qgetenv("QT_QUICK_BACKEND") == "software") {
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
            qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    }
}
