#pragma once
// Media-private: how the graph takes a camera's pictures, raw or compressed.

#include "media/GstHandle.h"

#include <QString>
#include <vector>

namespace media
{
// The elements that go between a camera source and the tee: a caps filter holding the format
// chosen, then, for a compressed format, a parser where one is needed and a decoder, so the
// tee always carries raw video.
//
// The format: the camera's default size (that of its first listed format it can be decoded
// from) at the highest frame rate any format reaches at that size; raw wins a tie, since it
// costs no decoding. `capsText` (empty: none) narrows what the camera offers first.
//
// The source is brought to READY to read what it offers. A camera whose formats cannot be
// read keeps the old way: the filter holds `capsText`, no decoder.
std::vector<ElementHandle> cameraChain(GstElement* source, const QString& capsText);

// The choice cameraChain makes among the formats a camera offers (caps with one structure:
// size and frame rate fixed), or null when no format offered can be decoded.
CapsHandle chooseCameraFormat(const GstCaps* offered);
} // namespace media
