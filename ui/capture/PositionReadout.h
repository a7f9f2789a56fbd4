#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace media
{

// The transport bar's position text for a graph position in 100-ns units: hours, minutes,
// seconds and milliseconds of the day, unpadded ("0:1:42:920"). The clock face wraps after
// 24 hours, so a day-long recording starts again at 0:0:0:0.
inline QString positionReadout(qint64 position)
{
    constexpr qint64 kUnitsPerMs = 10000;
    constexpr qint64 kMsPerDay = 86400000;
    // Truncated toward zero, as the position is turned into whole milliseconds first.
    qint64 ms = position / kUnitsPerMs;
    // A time of day has no sign: a negative count shows its distance from midnight.
    if (ms < 0)
        ms = -ms;
    ms %= kMsPerDay;
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    // Made many times a second: one formatting pass, not four argument substitutions.
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lld:%lld:%lld:%lld", qlonglong(hours),
                                     qlonglong(minutes), qlonglong(seconds), qlonglong(ms % 1000));
    return QString::fromLatin1(text, length);
}

} // namespace media
