#pragma once
// Media-private: included by media/*.cpp and the media tests.

#include <QString>

typedef struct _GstStructure GstStructure;

namespace media
{
// A format as a user reads it, e.g. "YUY2 640×480 30 fps", "MJPEG 1280×720 30 fps",
// "S16LE 48000 Hz 2 声道". One caps structure gives one text: a field that lists several
// values is shown compactly in place ("5–30 fps", "S16LE 等 11 种", "1–32 声道").
QString formatText(const GstStructure* format);
} // namespace media
