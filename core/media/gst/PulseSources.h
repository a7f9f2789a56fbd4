#pragma once
// Media-private: the sound server's view of its sources, read through libpulse.

#include <QList>
#include <QString>
#include <optional>

namespace media
{
struct SourcePort {
    QString name; // what the server shows the user, e.g. "Microphone"
    bool active = false;
};

// The ports of the source that the sound server (PulseAudio, or PipeWire's pulse server)
// knows by `sourceName`, in the server's order. Nothing when the server cannot be reached
// or does not answer within `timeoutMs`, or has no such source.
std::optional<QList<SourcePort>> readSourcePorts(const QString& sourceName, int timeoutMs = 500);
} // namespace media
