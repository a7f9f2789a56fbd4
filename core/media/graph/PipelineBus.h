#pragma once
// Media-private: the bus of one pipeline. media/*.cpp only.

#include "core/media/gst/GstHandle.h"

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

class QObject;
struct BusObserver;

// What the bus of one pipeline told, shared between its streaming threads and the GUI
// thread. The streaming threads only note what happened and hand the message over to the
// GUI thread, where the graph reacts (end of stream, errors, latency); the notes let a
// shutdown wait for a recording to complete and let a preroll end early on an error.
struct PipelineBus {
    std::mutex m;
    std::condition_variable cv;
    bool eos = false;                 // guarded by m
    bool error = false;               // guarded by m
    QString errorText;                // guarded by m: the first error
    bool notNegotiated = false;       // guarded by m: the first error was a failed negotiation
    GstHandle<GstObject> errorSource; // guarded by m: what posted the first error
    BusObserver* owner = nullptr;     // guarded by m; null once the pipeline is let go
    QObject* context = nullptr;       // the owner's calls are queued onto its thread
    quint64 generation = 0;           // which pipeline of the graph this is

    // Starts listening to `pipeline`'s bus on behalf of `owner`, whose calls go to the thread
    // of `context` and are dropped once `context` is gone.
    static std::shared_ptr<PipelineBus> watch(GstElement* pipeline, BusObserver* owner,
                                              QObject* context, quint64 generation);
    // Stops listening; nothing reaches the owner any more.
    void release(GstElement* pipeline);
    // Waits up to `ms` for the end of the stream or an error; true when one came.
    bool waitForEnd(int ms);
    void forget(); // clears what was noted, for a pipeline that is reused
};
