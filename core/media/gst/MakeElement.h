#pragma once
// Media-private: an element the graph cannot do without. media/*.cpp only.

#include "core/media/MediaError.h"
#include "core/media/gst/GstHandle.h"

#include <string>

namespace media
{
// A new element of `factory`; MediaError when the factory is not installed.
inline ElementHandle make(const char* factory)
{
    ElementHandle e = ElementHandle::adopt(gst_element_factory_make(factory, nullptr));
    if (!e)
        throw MediaError(std::string("missing element ") + factory);
    return e;
}
} // namespace media
