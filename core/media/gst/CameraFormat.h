#pragma once
// Media-private: how the graph takes a camera's pictures, raw or compressed.

#include "core/media/gst/GstHandle.h"

#include <QString>
#include <vector>

namespace media
{
// The elements that go between a camera source and the tee: a caps filter holding the format
// chosen, then, for a compressed format, a parser where one is needed and a decoder, so the
// tee always carries raw video.
//
// The formats are those the device lists (`listed`, may be null) and those the open camera
// offers; fixed sizes come first: of what the device lists and the open camera still offers,
// then of the open camera's own. Among them: the camera's default size (that of its first
// fixed format it can be decoded from) at the highest frame rate any format reaches at that
// size; raw wins a tie, since it costs no decoding. A camera that offers only ranges of sizes
// is asked for the size nearest 1280×720 within the first range (the range's largest when
// that is smaller), one that names no size for 1280×720; a range of frame rates gives 30 fps
// where it holds it, else its nearest end. `capsText` (empty: none) narrows what is offered.
//
// The source is brought to READY to read what it offers. A camera whose formats cannot be
// read keeps the old way: the filter holds `capsText`, no decoder.
//
// `free`: no format is asked for; a decoding bin takes whatever the camera and the framework
// agree on (for a camera that refuses the format chosen for it).
std::vector<ElementHandle> cameraChain(GstElement* source, const GstCaps* listed,
                                       const QString& capsText, bool free = false);

// The choice cameraChain makes among the formats a camera offers and lists (caps with one
// structure: size and frame rate fixed), or null when no format offered can be decoded.
CapsHandle chooseCameraFormat(const GstCaps* offered, const GstCaps* listed = nullptr);
} // namespace media
