#pragma once
// Media-private: the sound of a recording, taken from its device. media/*.cpp only.

#include "core/media/gst/GstHandle.h"

#include <QString>
#include <memory>

// A sound server's source element holds whoever changes its state or sends it an event for
// as long as the server hangs: a stopped server keeps pulsesrc's connect waiting for about
// 30 s, and a killed or stopped one can hold the end of a recording for good. So the device
// never joins the recording's pipeline. It runs in a pipeline of its own, whose state is
// changed only on a thread of its own, and hands its sound to an appsrc in the recording,
// stamped on the recording's clock. The recording mixes it with live silence, so its sound
// track runs on, whatever the device does.
class SoundCapture
{
public:
    // `source`: the device's element; `format`: the fixed caps of the recorded sound; `into`:
    // the appsrc of the recording that takes the sound, inside `recording`.
    SoundCapture(ElementHandle source, CapsHandle format, ElementHandle into,
                 ElementHandle recording);
    // Asks the device to stop and lets it go; never waits for it.
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Starts the device, on its own thread.
    void start();

    struct Status {
        bool delivered = false; // sound came at least once
        qint64 sinceLastMs = 0; // since the last sound (since the start, before any)
        bool failed = false;    // the device reported an error or ended its stream
        qint64 sinceFailureMs = 0;
        QString why; // its words
    };
    Status status() const;

    struct State;

private:
    std::shared_ptr<State> s;
};

namespace media
{
// The format a recording's sound is written in, from the formats the device lists: 16-bit
// PCM at the device's first rate and channel count (the ones the settings window shows),
// 48 kHz stereo where it does not say or offers a range.
CapsHandle recordedSoundFormat(GstCaps* listed);
} // namespace media

namespace media
{
// The recording's sound branch, added to `pipeline` and linked into a new sound pad of `mux`:
// live silence in `format`, mixed with what the returned appsrc is given. The track runs at
// the clock's pace whether the device delivers or not.
ElementHandle addSoundBranch(GstElement* pipeline, GstElement* mux, GstCaps* format);
// The element that records `device`: a sound server's source through its PulseAudio server
// where one answers (PipeWire's own source stamps too few of its buffers to be muxed).
ElementHandle soundSourceFor(GstDevice* device);
} // namespace media
