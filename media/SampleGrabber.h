#pragma once
// Placeholder interface: the media work replaces it with the real frame grabber.
class SampleGrabber {
public:
    SampleGrabber() = default;
};
