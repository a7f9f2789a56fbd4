/*
 * Runs each sound pipeline on a detached thread of its own. start marks it started under its
 * mutex, counts it live and launches run. run sets PLAYING, waits on the condition variable until
 * askStop, then sets NULL, unhooks the bus and lets its reference go there. The bus's sync handler
 * turns errors and end of stream into fail(), which keeps the first reason and its time. A global
 * count under g_liveLock lets settleAll wait, at the end of the program, for the threads still
 * stopping.
 */
#include "core/media/gst/SoundPipeline.h"

#include "core/media/MediaError.h"
#include "core/platform/Logging.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace
{

// Every sound pipeline whose thread still runs, so that the end of the program can give them
// a moment.
std::mutex g_liveLock;
// Notified each time a run thread lowers g_live, so that settleAll wakes to check for zero.
std::condition_variable g_liveChanged;
int g_live = 0; // guarded by g_liveLock

// Any thread of the pipeline: an error or the end of its stream means the device is lost.
GstBusSyncReply onSoundBus(GstBus*, GstMessage* message, gpointer user)
{
    // `user` is the raw `this` given in the constructor; the handler runs synchronously on the
    // pipeline's own threads, so fail() takes the lock.
    auto* sound = static_cast<SoundPipeline*>(user);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* raw = nullptr;
        gchar* rawDebug = nullptr;
        gst_message_parse_error(message, &raw, &rawDebug);
        GstHandle<GError> error = GstHandle<GError>::adopt(raw);
        GstHandle<gchar> debug = GstHandle<gchar>::adopt(rawDebug);
        const QString text = QString::fromUtf8(error ? error->message : "sound device error");
        qCWarning(lcMedia).noquote() << "the sound device failed:" << text << "|"
                                     << QString::fromUtf8(debug ? debug.get() : "");
        sound->fail(text);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        sound->fail(QStringLiteral("the sound device ended its stream"));
    }
    // A sync handler that drops a message must unref it; nothing reaches the bus's queue, so
    // nobody has to poll it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Clears the sync handler, so that the bus no longer calls back into a SoundPipeline that is going
// away.
void unhookBus(GstElement* pipeline)
{
    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

} // namespace

namespace media
{
qint64 steadyNowMs()
{
    using namespace std::chrono;
    // A steady clock, so that a change to the wall clock cannot skew the "since" times.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace media

SoundPipeline::SoundPipeline(const char* name)
    : pipeline(ElementHandle::adopt(gst_pipeline_new(name)))
{
    if (!pipeline)
        throw MediaError("no sound pipeline can be made");
    // The pipeline is pinned to the system clock, not to a clock its device could provide; the
    // extra reference is dropped once the pipeline has taken its own.
    GstClock* system = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline.get()), system);
    gst_object_unref(system);
    GstHandle<GstBus> bus = GstHandle<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), onSoundBus, this, nullptr);
    lastMs = media::steadyNowMs();
}

SoundPipeline::~SoundPipeline()
{
    // Started ones were unhooked by their thread; the pipeline is in NULL either way.
    std::lock_guard lock(m);
    // A pipeline that never started has no thread to unhook its bus, so it is unhooked here.
    if (!m_started)
        unhookBus(pipeline.get());
}

void SoundPipeline::start(const std::shared_ptr<SoundPipeline>& self)
{
    {
        std::lock_guard lock(self->m);
        // A second start does nothing, and so does a start after a stop was asked: the device is
        // then never touched.
        if (self->m_started || self->m_stopAsked)
            return;
        self->m_started = true;
    }
    self->lastMs = media::steadyNowMs();
    {
        std::lock_guard lock(g_liveLock);
        ++g_live;
    }
    // The thread holds its own copy of `self`, so the state outlives its owner until the thread
    // lets go.
    std::thread(run, self).detach();
}

void SoundPipeline::run(std::shared_ptr<SoundPipeline> self)
{
    GstElement* p = self->pipeline.get();
    QElapsedTimer clock;
    clock.start();
    // This may block on a hung server, which is why it runs only here. On failure the thread still
    // waits for askStop, so that NULL is set on this thread too.
    if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        self->fail(QStringLiteral("the sound device cannot be started"));
    if (clock.elapsed() > 1000)
        qCWarning(lcMedia) << "the sound device took" << clock.elapsed() << "ms to start";
    {
        std::unique_lock lock(self->m);
        // The predicate also covers a stop asked before the wait began, as well as spurious
        // wakeups.
        self->cv.wait(lock, [&self] { return self->m_stopAsked; });
    }
    gst_element_set_state(p, GST_STATE_NULL);
    unhookBus(p);
    self.reset(); // the pipeline goes here, on this thread, not on whichever thread let go last
    std::lock_guard lock(g_liveLock);
    --g_live;
    g_liveChanged.notify_all();
}

void SoundPipeline::askStop()
{
    std::lock_guard lock(m);
    m_stopAsked = true;
    cv.notify_all();
}

bool SoundPipeline::failed(qint64* sinceMs, QString* why) const
{
    std::lock_guard lock(m);
    if (sinceMs)
        *sinceMs = m_failed ? media::steadyNowMs() - m_failedAtMs : 0;
    if (why)
        *why = m_why;
    return m_failed;
}

void SoundPipeline::fail(const QString& text)
{
    std::lock_guard lock(m);
    // The first reason and time are kept: an error followed by the end of the stream still reports
    // the error's text.
    if (!m_failed) {
        m_why = text;
        m_failedAtMs = media::steadyNowMs();
    }
    m_failed = true;
}

void SoundPipeline::noteSound()
{
    // Plain atomics with no lock, since this is called for each buffer on a streaming thread.
    lastMs = media::steadyNowMs();
    delivered = true;
}

bool SoundPipeline::settleAll(int timeoutMs)
{
    std::unique_lock lock(g_liveLock);
    // Returns at once when g_live is already 0; with a 500 ms timeout and one thread stuck, it
    // returns false after 500 ms and logs 1.
    const bool settled = g_liveChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                [] { return g_live == 0; });
    if (!settled)
        qCWarning(lcMedia) << g_live << "sound pipeline(s) did not stop in time; left behind";
    return settled;
}
