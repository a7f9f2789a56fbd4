#pragma once

#include <QByteArray>
#include <QStringList>

// The program's arguments: --help and --version, nothing else. Both are answered on the
// console before anything starts: no window, no media framework, no devices.
namespace commandline
{
enum class Request { Run, Help, Version };

// What the arguments ask for: the first of -h/--help and -v/--version wins.
Request request(int argc, const char* const* argv);

// What --help and --version print, a line end included.
QByteArray helpText();
QByteArray versionText();

// The arguments nobody takes: what is left in `arguments` (the program first) once Qt and
// the media framework have taken theirs. They are reported, and the program runs all the same.
QStringList unknown(const QStringList& arguments);
} // namespace commandline
