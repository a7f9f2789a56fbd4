#pragma once
// Media-private: the sound of a played file, on its way to the speakers. media/*.cpp only.

#include "core/media/gst/GstHandle.h"

#include <memory>

// A played file's sound leaves its pipeline through an appsink, at the pace of the file's
// clock, and reaches the sound server through a pipeline of its own (see SoundPipeline): a
// server that hangs then costs the sound, never the picture, the transport or the window.
class SoundOutput
{
public:
    SoundOutput();
    ~SoundOutput(); // asks the output to stop; never waits for it
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // The sink that ends the file's sound branch; its samples go to the speakers. Any thread.
    ElementHandle makeSink() const;

    struct State;

private:
    std::shared_ptr<State> s;
};
