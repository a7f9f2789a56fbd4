#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The program's console. A run prints the program's own warnings (the vidorra.* categories)
// and nothing else: what the libraries under it say (Qt's own categories, the web engine and
// its pages, GLib, the sound servers' client libraries) is kept off the console unless the
// logging rules (QT_LOGGING_RULES, or Qt's logging configuration files) turn its category on.
// Each printed line is "category: text", so a line always says where it came from.
namespace console
{
// Libraries that write to the console by themselves. Each has a logging category of its name,
// off unless the logging rules turn it on at any level: then that library's own logging is
// left at its defaults.
inline constexpr char kChromium[] = "chromium";     // the web engine's own log
inline constexpr char kPipeWire[] = "pipewire";     // PipeWire's client library
inline constexpr char kPulseAudio[] = "pulseaudio"; // PulseAudio's client library
inline constexpr char kGStreamer[] = "gstreamer";   // GStreamer's debug log, at its warnings
// What anything else writes straight to the standard error: fontconfig in the web engine's
// sandboxed helper processes (run as a normal user, they cannot read its configuration),
// libraries' own error lines.
inline constexpr char kStandardError[] = "stderr";

// True when the logging rules turn on the category `name` at any level.
bool wanted(const char* name);

// Sets the libraries' own log levels through their environment, for this process and the
// helpers it starts; runs first in main, before any of them is loaded. A variable the user set
// is left alone.
void quietLibraries();

// The web engine's command-line flags with its log level turned down to fatal errors, or as
// they are when they already choose a level.
QByteArray chromiumFlagsQuiet(const QByteArray& flags);

// Points the standard error (inherited by the helper processes) at nothing, unless one of
// the categories above is turned on or GST_DEBUG is set: what is written there goes past
// every logging category. The message handler keeps the console it had. Runs after
// quietLibraries and before any library or helper process starts.
void keepStrayWritesOff();

// Writes `text` and a line end to the console the program's own lines go to, bypassing
// the message handler (for lines that must get out while the program is ending).
void writeToConsole(const QByteArray& text);

// Installs the message handler and the line format ("category: text", unless
// QT_MESSAGE_PATTERN sets another).
void installMessageHandler();

// What the handler does with one message: the category it is printed under, and whether it is
// printed at all. Messages of Qt's default category are given the category their text belongs
// to where it is known (OpenGL, the web engine).
struct Route {
    QByteArray category;
    bool shown = false;
};
Route route(QtMsgType type, const char* category, const QString& text);
} // namespace console
