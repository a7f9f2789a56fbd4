#pragma once
// Media-private: whether a sound server would answer this process.

#include <QString>

namespace media
{
// The socket libpipewire connects to by default: PIPEWIRE_REMOTE (a name, or an absolute
// path), else "pipewire-0", in PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR, else USERPROFILE.
// Empty when no folder is known.
QString pipeWireSocketPath();

// True when something accepts connections on that socket: the server itself, or the service
// manager that starts it on the first connection. Never waits: a stopped server whose queue of
// connections is full does not answer.
bool pipeWireServerAnswers();

// The socket libpulse connects to: a local PULSE_SERVER, else XDG_RUNTIME_DIR/pulse/native;
// empty when the server is not local or no folder is known.
QString pulseSocketPath();
// Whether something accepts connections there (PulseAudio, or PipeWire's pulse server); never
// waits.
bool pulseServerAnswers();
} // namespace media
