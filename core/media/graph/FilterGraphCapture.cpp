#include "core/media/graph/FilterGraph.h"

#include "core/media/gst/CameraFormat.h"
#include "core/media/gst/EncoderProbes.h"
#include "core/media/gst/EncoderThreads.h"
#include "core/media/graph/FilterGraphImpl.h"
#include "core/media/gst/SampleGrabberPrivate.h"
#include "core/media/gst/SoundCapture.h"

#include <QFile>

#include <mutex>
#include <vector>

using media::addTo;
using media::linkChain;
using media::linkToRequestPad;
using media::make;

bool FilterGraph::hasVideoSource() const
{
    return static_cast<bool>(d->videoSrc);
}

bool FilterGraph::hasAudioSource() const
{
    return static_cast<bool>(d->audioSrc);
}

bool FilterGraph::recording() const
{
    return d->recording;
}

bool FilterGraph::cameraRefusedFormat() const
{
    if (!d->bus || !d->videoSrc)
        return false;
    std::lock_guard lock(d->bus->m);
    GstObject* source = d->bus->errorSource.get();
    return d->bus->notNegotiated && source &&
           (source == GST_OBJECT(d->videoSrc.get()) ||
            gst_object_has_as_ancestor(source, GST_OBJECT(d->videoSrc.get())));
}

static void requireCaptureGraph(const FilterGraph& graph)
{
    if (!graph.active() || graph.mode() != FilterGraph::Mode::Capture)
        throw MediaError("no capture graph");
}

// The camera feeds a tee, so the preview and the recording take their own copies. What a
// camera delivers compressed (MJPEG above all) is decoded before the tee: videoconvert and
// everything after it take raw video only.
static void ensureVideoTee(FilterGraph::Impl& d, const QString& capsText, bool free)
{
    if (!d.videoSrc)
        throw MediaError("no video source");
    if (d.videoInBin)
        return;
    ElementHandle tee = make("tee");
    std::vector<ElementHandle> chain =
        media::cameraChain(d.videoSrc.get(), d.videoListed.get(), capsText, free);
    chain.insert(chain.begin(), d.videoSrc);
    chain.push_back(tee);
    for (const ElementHandle& e : chain)
        gst_bin_add(GST_BIN(d.pipeline.get()), e.get()); // the bin takes its own reference
    d.videoInBin = true;
    d.tee = tee;
    for (size_t i = 1; i < chain.size(); ++i) {
        if (!gst_element_link(chain[i - 1].get(), chain[i].get()))
            throw MediaError("elements cannot be linked");
    }
}

void FilterGraph::renderPreview(PreviewUse use)
{
    requireCaptureGraph(*this);
    ensureVideoTee(*d, m_videoCaps, m_freeCameraFormat);
    // The grabber converts and scales, once, to the size the window shows.
    ElementHandle sink = m_grabber ? media::makeGrabberSink(m_grabber->impl(),
                                                            m_grabber->impl()->currentFeed(), false)
                                   : make("fakesink");
    if (!sink)
        throw MediaError("the frame grabber cannot be made");
    if (use == PreviewUse::Alone) {
        // Nothing else waits on the camera, and the grabber's sink never blocks (it keeps one
        // frame and drops older ones): the frame is converted in the camera's thread rather
        // than handed to another one, a wake-up less per frame. A camera whose frames come
        // faster than they are converted loses them in its driver, as a leaky queue would.
        addTo(d->pipeline.get(), {&sink});
        linkChain({&d->tee, &sink});
        d->previewAlone = true;
        return;
    }
    ElementHandle queue = make("queue");
    // The preview may drop frames when the window is slow; the recording must not wait for it.
    g_object_set(queue.get(), "leaky", 2, "max-size-buffers", 2u, "max-size-bytes", 0u,
                 "max-size-time", guint64(0), nullptr);
    addTo(d->pipeline.get(), {&queue, &sink});
    linkChain({&d->tee, &queue, &sink});
}

void FilterGraph::setOutputFileName(const QString& path)
{
    requireCaptureGraph(*this);
    if (path.isEmpty())
        throw MediaError("no output file name");
    if (d->mux)
        throw MediaError("the graph already writes a file");
    ElementHandle mux = make("avimux");
    ElementHandle sink = make("filesink");
    // async=false: the file writer joins a live pipeline without waiting for a preroll.
    // Unbuffered: what the multiplexer has written is on disk even if the process is killed.
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), "async", FALSE,
                 "buffer-mode", 2, nullptr);
    addTo(d->pipeline.get(), {&mux, &sink});
    linkChain({&mux, &sink});
    d->mux = mux;
    d->outputPath = path;
    d->recording = true;
}

void FilterGraph::renderCaptureVideo()
{
    requireCaptureGraph(*this);
    if (!d->mux)
        throw MediaError("no multiplexer");
    GstHandle<GstElementFactory> factory = GstHandle<GstElementFactory>::adopt(
        gst_element_factory_find(m_encoderName.toUtf8().constData()));
    if (!factory)
        throw MediaError("the video encoder is not installed");
    // A preview in the camera's thread would hold the recording's frames up.
    if (d->previewAlone)
        throw MediaError("the preview was wired for a graph without a recording");
    ensureVideoTee(*d, m_videoCaps, m_freeCameraFormat);
    ElementHandle queue = make("queue");
    g_object_set(queue.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(3 * GST_SECOND), nullptr);
    ElementHandle convert = make("videoconvert");
    ElementHandle encoder =
        ElementHandle::adopt(gst_element_factory_create(factory.get(), nullptr));
    if (!encoder)
        throw MediaError("the video encoder cannot be made");
    const auto has = [&encoder](const char* property) {
        return g_object_class_find_property(G_OBJECT_GET_CLASS(encoder.get()), property);
    };
    if (has("bitrate"))
        g_object_set(encoder.get(), "bitrate", media::kRecordingBitrate, nullptr);
    // The rate control's own ceiling; the probes hold the line where the codec cannot.
    if (has("maxrate") && has("bufsize"))
        g_object_set(encoder.get(), "maxrate", gint64(media::kRecordingMaxBitrate), "bufsize",
                     media::kRecordingMaxBitrate, nullptr);
    if (has("max-bframes"))
        g_object_set(encoder.get(), "max-bframes", 0, nullptr);
    media::threadsForLargePictures(encoder.get());
    media::addEncoderProbes(encoder.get(), media::kRecordingMaxBitrate);
    // The multiplexer interleaves by time and so waits for the sound, which the mixer holds
    // back by its latency: the pictures wait compressed, behind the encoder, not raw before it.
    ElementHandle encoded = make("queue");
    g_object_set(encoded.get(), "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(3 * GST_SECOND), nullptr);
    addTo(d->pipeline.get(), {&queue, &convert, &encoder, &encoded});
    linkChain({&d->tee, &queue, &convert, &encoder, &encoded});
    linkToRequestPad(encoded.get(), d->mux.get(), "video_%u");
    ++d->muxInputs;
}

void FilterGraph::renderCaptureAudio()
{
    requireCaptureGraph(*this);
    if (!d->mux)
        throw MediaError("no multiplexer");
    if (!d->audioSrc)
        throw MediaError("no audio source");
    if (d->audioInBin)
        throw MediaError("the audio source is already wired");
    CapsHandle format = media::recordedSoundFormat(d->audioListed.get());
    ElementHandle into = media::addSoundBranch(d->pipeline.get(), d->mux.get(), format.get());
    d->audioInBin = true;
    ++d->muxInputs;
    d->sound = std::make_unique<SoundCapture>(d->audioSrc, std::move(format), std::move(into),
                                              d->pipeline);
}

QString FilterGraph::outputFile() const
{
    return d->recording ? d->outputPath : QString();
}

bool FilterGraph::outputIdentity(quint64& device, quint64& inode) const
{
    return d->recording && d->outputLock.identity(device, inode);
}
