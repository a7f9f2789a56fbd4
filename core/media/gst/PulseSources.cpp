/*
 * Asks a PulseAudio-protocol server for the ports of one source, blocking the caller's thread on a
 * private libpulse main loop. readSourcePorts connects without spawning a server, turns the loop
 * through iterate until the context is ready, then requests the source by name; onSourceInfo fills
 * an Answer until the end-of-list call marks it done. One deadline, measured from the call's
 * start, bounds connecting and querying together. The unique_ptr deleters release the operation,
 * then the context, then the loop.
 */
#include "core/media/gst/PulseSources.h"

#include "core/platform/Logging.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <QElapsedTimer>
#include <memory>

namespace
{

// Deleters for unique_ptr; locals are destroyed in reverse order, so the operation and the context
// go before the loop they run on.
struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextRelease {
    void operator()(pa_context* c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationUnref {
    void operator()(pa_operation* o) const { pa_operation_unref(o); }
};

struct Answer {
    // Set by the call that ends the reply.
    bool done = false;
    // True only once a source description arrived, so an unknown name is told apart from a source
    // without ports.
    bool found = false;
    QList<media::SourcePort> ports;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user)
{
    auto* answer = static_cast<Answer*>(user);
    // A nonzero eol ends the reply, also when the server reports an error such as an unknown
    // source; found then stays false.
    if (eol != 0) {
        answer->done = true;
        return;
    }
    answer->found = true;
    for (uint32_t i = 0; i < info->n_ports; ++i) {
        const pa_source_port_info* port = info->ports[i];
        media::SourcePort line;
        // The description is preferred; a missing or empty one falls back to the port's name.
        line.name = QString::fromUtf8(port->description && *port->description ? port->description
                                                                              : port->name);
        line.active = info->active_port && qstrcmp(info->active_port->name, port->name) == 0;
        answer->ports << line;
    }
}

// One bounded turn of the loop: the caller's thread never waits past the deadline, even for
// a server that accepted the connection and then stopped answering.
bool iterate(pa_mainloop* loop, const QElapsedTimer& clock, int timeoutMs)
{
    // The time left is in milliseconds while the prepare timeout is in microseconds: with 500 ms
    // allowed and 120 elapsed, the loop may wait 380000 µs.
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0)
        return false;
    if (pa_mainloop_prepare(loop, int(left * 1000)) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
        return false;
    return true;
}

} // namespace

namespace media
{

std::optional<QList<SourcePort>> readSourcePorts(const QString& sourceName, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return std::nullopt;
    std::unique_ptr<pa_context, ContextRelease> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "vidorra"));
    if (!context)
        return std::nullopt;
    // Never start a server of our own: the sources of the one the user runs are wanted.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qCWarning(lcMedia) << "sound server not reached:"
                           << pa_strerror(pa_context_errno(context.get()));
        return std::nullopt;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY)
            break;
        // A failed or terminated context stops at once; every other state costs one bounded turn
        // of the loop.
        if (!PA_CONTEXT_IS_GOOD(state) || !iterate(loop.get(), clock, timeoutMs)) {
            qCWarning(lcMedia) << "sound server not reached:"
                               << pa_strerror(pa_context_errno(context.get()));
            return std::nullopt;
        }
    }
    Answer answer;
    std::unique_ptr<pa_operation, OperationUnref> op(pa_context_get_source_info_by_name(
        context.get(), sourceName.toUtf8().constData(), onSourceInfo, &answer));
    if (!op)
        return std::nullopt;
    while (!answer.done) {
        if (!iterate(loop.get(), clock, timeoutMs)) {
            qCWarning(lcMedia) << "sound server did not describe source" << sourceName;
            // The callback must not outlive `answer`.
            pa_operation_cancel(op.get());
            return std::nullopt;
        }
    }
    // An unknown source gives nothing, while a source without ports gives an empty list.
    if (!answer.found)
        return std::nullopt;
    return answer.ports;
}

} // namespace media
