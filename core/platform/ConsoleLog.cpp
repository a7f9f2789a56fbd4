#include "core/platform/ConsoleLog.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace console
{
namespace
{
// A category of the same name as a foreign one, but off at every level by default: the logging
// rules alone turn it on. Kept for the whole run (messages come until the very end).
struct Shadow {
    explicit Shadow(const QByteArray& n) : name(n), category(name.constData(), QtFatalMsg) {}
    const QByteArray name;
    QLoggingCategory category;
};

QLoggingCategory& shadow(const QByteArray& name)
{
    static QMutex lock;
    static auto* shadows = new QHash<QByteArray, Shadow*>; // never freed: see Shadow
    QMutexLocker locker(&lock);
    Shadow*& s = (*shadows)[name];
    if (!s)
        s = new Shadow(name);
    return s->category;
}

int rank(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 4;
}

// Turning a category on at a level shows its messages of that level and above: asking for a
// library's debug lines ("qt.qpa.gl.debug=true") also brings back its warnings.
bool shownAt(const QLoggingCategory& c, QtMsgType type)
{
    const int r = rank(type);
    return (r >= 0 && c.isDebugEnabled()) || (r >= 1 && c.isInfoEnabled()) ||
           (r >= 2 && c.isWarningEnabled()) || (r >= 3 && c.isCriticalEnabled());
}

// Qt and its plug-ins say some things in the default category; they are given the category
// they belong to, so the rules that bring that area back bring them too.
QByteArray categoryOfDefaultText(const QString& text)
{
    static const char* const gl[] = {"OpenGL", "GLX", "EGL", "graphics backend", "QXcbIntegration"};
    for (const char* word : gl)
        if (text.contains(QLatin1String(word)))
            return QByteArrayLiteral("qt.qpa.gl");
    if (text.startsWith(QLatin1String("Sandboxing disabled")))
        return QByteArrayLiteral("qt.webenginecontext");
    return QByteArrayLiteral("default");
}

void setIfUnset(const char* variable, const QByteArray& value)
{
    if (!qEnvironmentVariableIsSet(variable))
        qputenv(variable, value);
}

QtMessageHandler g_previous = nullptr;
// The console once the standard error points at nothing; -1 while it is the standard error.
int g_console = -1;

void write(QtMsgType type, const QMessageLogContext& context, const QString& line)
{
    if (g_console >= 0) {
        writeToConsole(qFormatLogMessage(type, context, line).toLocal8Bit());
        return;
    }
    if (g_previous) {
        g_previous(type, context, line);
        return;
    }
    const QByteArray text = qFormatLogMessage(type, context, line).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const Route r = route(type, context.category, message);
    if (!r.shown)
        return;
    const QMessageLogContext as(context.file, context.line, context.function,
                                r.category.constData());
    // One message may run over several lines (the web engine's settings dump does): each
    // line carries the category, so no line of the console is without one.
    const QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        write(type, as, message);
    for (const QString& line : lines)
        write(type, as, line);
}
} // namespace

bool wanted(const char* name)
{
    const QLoggingCategory& c = shadow(QByteArray(name));
    return c.isDebugEnabled() || c.isInfoEnabled() || c.isWarningEnabled() || c.isCriticalEnabled();
}

QByteArray chromiumFlagsQuiet(const QByteArray& flags)
{
    // The flags are split at spaces; a flag of the user's that chooses the log level wins.
    const QList<QByteArray> parts = flags.split(' ');
    for (const QByteArray& p : parts)
        if (p.startsWith("--log-level") || p.startsWith("--enable-logging") ||
            p.startsWith("--v=") || p.startsWith("--vmodule"))
            return flags;
    const QByteArray quiet = QByteArrayLiteral("--log-level=3"); // fatal errors only
    return flags.trimmed().isEmpty() ? quiet : flags.trimmed() + ' ' + quiet;
}

void quietLibraries()
{
    if (!wanted(kChromium))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                chromiumFlagsQuiet(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // PipeWire's client warns about things a desktop program cannot change (no real-time
    // scheduling, say); level 0 keeps it quiet.
    if (!wanted(kPipeWire))
        setIfUnset("PIPEWIRE_DEBUG", "0");
    // PulseAudio's client has no level below errors; they go to the system journal instead,
    // where a desktop program's library errors belong.
    if (!wanted(kPulseAudio) && !qEnvironmentVariableIsSet("PULSE_LOG") &&
        !qEnvironmentVariableIsSet("PULSE_LOG_SYSLOG"))
        setIfUnset("PULSE_LOG_JOURNAL", "1");
    // GStreamer is silent by default; its alsa plug-in sends the sound library's own error
    // lines there too. Asked for, its warnings are shown.
    if (wanted(kGStreamer))
        setIfUnset("GST_DEBUG", "2");
}

Route route(QtMsgType type, const char* category, const QString& text)
{
    const QByteArray name(category ? category : "default");
    if (name.startsWith("vidorra."))
        return {name, true}; // the program's own, already filtered by its category
    const QByteArray as = name == "default" ? categoryOfDefaultText(text) : name;
    // A fatal message ends the program: its reason is always shown.
    return {as, type == QtFatalMsg || shownAt(shadow(as), type)};
}

void keepStrayWritesOff()
{
    if (g_console >= 0)
        return;
    for (const char* name : {kStandardError, kChromium, kPipeWire, kPulseAudio, kGStreamer})
        if (wanted(name))
            return;
    if (qEnvironmentVariableIsSet("GST_DEBUG"))
        return;
    const int console = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (console < 0 || nothing < 0 || ::dup2(nothing, STDERR_FILENO) < 0) {
        if (console >= 0)
            ::close(console);
        if (nothing >= 0)
            ::close(nothing);
        return; // the console stays as it is
    }
    ::close(nothing);
    std::fflush(stderr);
    g_console = console;
}

void writeToConsole(const QByteArray& text)
{
    const int fd = g_console >= 0 ? g_console : STDERR_FILENO;
    const QByteArray line = text + '\n';
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a console that is gone takes no more lines
        done += n;
    }
}

void installMessageHandler()
{
    // The environment's pattern, when set, wins over this one.
    qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
    g_previous = qInstallMessageHandler(handle);
}
} // namespace console
