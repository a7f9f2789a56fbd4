#pragma once

#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"

// The tests look below the session's API at the graph itself: its pipeline state, its
// recording, its signals. Only tests and benchmarks include this.
struct SessionInternals {
    static ::FilterGraph& graph(MediaSession& session) { return session.graph(); }
};

inline ::FilterGraph& graphOf(MediaSession& session)
{
    return SessionInternals::graph(session);
}
