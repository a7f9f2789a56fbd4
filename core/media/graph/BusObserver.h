#pragma once
// Media-private: what the bus of a pipeline tells the one who built it. media/*.cpp only.

#include <QString>
#include <QtGlobal>

struct BusError {
    QString text;
    bool fromWriter = false; // the file writer failed
    bool diskFull = false;
};

// Called on the thread of the object the bus was given to queue onto (the GUI thread), with
// the generation of the pipeline that told. The bus keeps no hold on its observer: the
// observer outlives every call queued for it, or the queue drops them with their object.
struct BusObserver {
    virtual void busError(quint64 generation, const BusError& error) = 0;
    virtual void busEndOfStream(quint64 generation) = 0;
    virtual void busLatencyChanged(quint64 generation) = 0;
    virtual void busPrerolled(quint64 generation) = 0;

protected:
    ~BusObserver() = default;
};
