#include "core/media/graph/FilterGraph.h"

#include "core/media/graph/FilterGraphImpl.h"
#include "core/media/SampleGrabber.h"
#include "core/platform/Logging.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

bool FilterGraph::finishing() const
{
    return !d->finishing.empty();
}

void FilterGraph::finishRecording(quint64 generation, const char* why)
{
    auto it =
        std::find_if(d->finishing.begin(), d->finishing.end(),
                     [generation](const Impl::Finishing& f) { return f.generation == generation; });
    if (it == d->finishing.end())
        return;
    Impl::Finishing done = std::move(*it);
    d->finishing.erase(it);
    if (why)
        qCWarning(lcMedia) << "recording" << done.path << "let go before its end:" << why;
    gst_element_set_state(done.pipeline.get(), GST_STATE_NULL);
    done.bus->release(done.pipeline.get());
    Q_EMIT recordingFinished(done.path);
}

void FilterGraph::finishRecordings(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!d->finishing.empty()) {
        Impl::Finishing& f = d->finishing.front();
        const bool ended = f.bus->waitForEnd(int(std::max<qint64>(deadline.remainingTime(), 0)));
        finishRecording(f.generation, ended ? nullptr : "no end of stream in time");
    }
}

void FilterGraph::handOffRecording()
{
    GstElement* pipe = d->pipeline.get();
    // The multiplexer writes its index and header only when the end of the stream reaches
    // it; a paused live source produces nothing, so let it run for that.
    if (GST_STATE_TARGET(pipe) != GST_STATE_PLAYING)
        gst_element_set_state(pipe, GST_STATE_PLAYING);
    d->bus->forget();
    gst_element_send_event(pipe, gst_event_new_eos());
    // The recording completes on its own, without holding anything up: its pipeline steps
    // aside and a fresh, stopped one takes its place. A deadline ends a stream that never
    // ends.
    Impl::Finishing f{std::move(d->pipeline), std::move(d->bus), d->generation, d->outputPath,
                      std::move(d->outputLock)};
    const quint64 generation = f.generation;
    d->finishing.push_back(std::move(f));
    QTimer::singleShot(m_stopTimeoutMs, this, [this, generation] {
        finishRecording(generation, "no end of stream in time");
    });
    d->forgetWiring();
    if (m_grabber)
        m_grabber->reset();
    newPipeline();
}
