#pragma once
// Media-private: the state behind FilterGraph, shared by the files that make up the graph
// (lifecycle and bus, capture wiring, file playback, finishing recordings). media/*.cpp only.

#include "core/media/MediaError.h"
#include "core/media/graph/BusObserver.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/graph/PipelineBus.h"
#include "core/media/gst/GstHandle.h"
#include "core/media/gst/MakeElement.h"
#include "core/media/gst/SoundCapture.h"
#include "core/platform/FileLock.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace media
{

inline void addTo(GstElement* pipeline, std::initializer_list<const ElementHandle*> elements)
{
    // Handles hold real (sunk) references, so the bin takes a reference of its own here:
    // one more passed in would never be released and keep each element alive.
    for (const ElementHandle* e : elements)
        gst_bin_add(GST_BIN(pipeline), e->get());
}

inline void linkChain(std::initializer_list<const ElementHandle*> elements)
{
    const ElementHandle* prev = nullptr;
    for (const ElementHandle* e : elements) {
        if (prev && !gst_element_link(prev->get(), e->get()))
            throw MediaError("elements cannot be linked");
        prev = e;
    }
}

inline void linkToRequestPad(GstElement* from, GstElement* to, const char* templ)
{
    PadHandle sink = PadHandle::adopt(gst_element_request_pad_simple(to, templ));
    PadHandle src = PadHandle::adopt(gst_element_get_static_pad(from, "src"));
    if (!sink || !src || gst_pad_link(src.get(), sink.get()) != GST_PAD_LINK_OK)
        throw MediaError("the multiplexer refuses the stream");
}

} // namespace media

struct FilterGraph::Impl {
    // The bus reaches the graph through this, so the graph shows the bus nothing in public.
    struct BusHandler final : BusObserver {
        FilterGraph* graph = nullptr;
        void busError(quint64 generation, const BusError& error) override
        {
            graph->reportBusError(generation, error);
        }
        void busEndOfStream(quint64 generation) override { graph->busEndOfStream(generation); }
        void busLatencyChanged(quint64 generation) override
        {
            graph->busLatencyChanged(generation);
        }
        void busPrerolled(quint64 generation) override { graph->prerollDone(generation); }
    };
    BusHandler busHandler;

    ElementHandle pipeline;
    std::shared_ptr<PipelineBus> bus;
    quint64 generation = 0;
    ElementHandle videoSrc; // bound on activation, joins the pipeline when first wired
    CapsHandle videoListed; // the formats the bound camera's device lists
    ElementHandle audioSrc;
    CapsHandle audioListed;              // the formats the bound sound device lists
    std::unique_ptr<SoundCapture> sound; // the recording's sound device, in its own pipeline
    bool soundLostTold = false;
    bool videoInBin = false;
    bool audioInBin = false;
    ElementHandle tee;
    ElementHandle mux;
    QString outputPath;
    FileLock outputLock;     // held while the file is written, until it is complete
    bool prerolling = false; // a rendered file is not ready yet
    int muxInputs = 0;       // streams linked into the multiplexer
    bool recording = false;
    bool previewAlone = false; // the preview runs in the camera's own thread
    double sentRate = 1.0;     // rate of the last seek actually sent on this pipeline

    // A recording whose pipeline was told to end its stream: it completes its file on its
    // own, and is let go when the end reaches the file, at an error, or at its deadline.
    struct Finishing {
        ElementHandle pipeline;
        std::shared_ptr<PipelineBus> bus;
        quint64 generation = 0;
        QString path;
        FileLock lock;
    };
    std::vector<Finishing> finishing;

    void releasePipeline()
    {
        sound.reset();
        if (!pipeline)
            return;
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        bus->release(pipeline.get());
        bus.reset();
        pipeline.reset();
    }

    void forgetWiring()
    {
        videoInBin = audioInBin = false;
        sound.reset();
        soundLostTold = false;
        tee.reset();
        mux.reset();
        outputPath.clear();
        outputLock.release();
        prerolling = false;
        muxInputs = 0;
        recording = false;
        previewAlone = false;
        sentRate = 1.0;
    }
};
