#pragma once
// Media-private: what the graph does around the video encoder of recordings. media/*.cpp only.

#include <gst/gst.h>

#include <QtGlobal>

namespace media
{
// The encoder's settings for recordings: its nominal rate, and a ceiling that its rate
// control keeps to (a maximum rate with a buffer of one second).
constexpr int kRecordingBitrate = 4'000'000;
constexpr int kRecordingMaxBitrate = 8'000'000;

// Probes on the encoder's pads:
// - avenc_mpeg4 stamps its output with an invalid time and shifts its segment, and avimux
//   then starves the picture of a live recording. The encoder keeps frame order (no
//   B-frames), so the input stamps and segment are put back on the output as they came in.
// - A picture the codec cannot shrink (noise at its coarsest quantiser still takes tens of
//   Mbit/s) would make the recording grow without bound. Where the output runs over
//   `ceilingBitsPerSecond` (averaged over a second), the encoder is handed the last frame it
//   took again in place of the new one: a repeated picture costs next to nothing, the file
//   keeps one frame per frame of the camera, and picture and sound stay together.
void addEncoderProbes(GstElement* encoder, qint64 ceilingBitsPerSecond);
} // namespace media
