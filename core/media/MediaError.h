#pragma once

#include <stdexcept>

// A failure of a media framework request (run, pause, stop, rendering a file, clearing the
// graph, a device that cannot be bound). The callers' guards catch it.
class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
