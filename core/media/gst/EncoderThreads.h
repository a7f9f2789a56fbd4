#pragma once
// Media-private: how many threads the video encoder of recordings uses. media/*.cpp only.

#include <gst/gst.h>

namespace media
{
// Pictures larger than 1280x720 are encoded by one thread per core: a Full HD picture takes
// a core a good part of a frame's time, more than a busy machine can spare on one core. Up to
// 720p one thread keeps up with the camera with room to spare, and the threads would cost
// more CPU in all (a tenth more at 720p) and memory (their own buffers) for nothing. The
// size is read from the caps on their way into the encoder, before it opens its codec.
void threadsForLargePictures(GstElement* encoder);
} // namespace media
