// Pause, rate and position of what the session runs.
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"

// Passes MediaSession's transport requests straight to its FilterGraph: state, pause and run,
// rate, seekability and positions in 100-ns units. Nothing is cached here, and pause and resume
// let the graph's MediaError through when it has no pipeline.
MediaSession::Transport MediaSession::transport() const
{
    switch (m_graph->state()) {
    case ::FilterGraph::State::Running:
        return Transport::Running;
    case ::FilterGraph::State::Paused:
        return Transport::Paused;
    // A graph with no pipeline reports None, and the session shows that as Stopped, the same as a
    // stopped graph.
    case ::FilterGraph::State::None:
    case ::FilterGraph::State::Stopped:
        break;
    }
    return Transport::Stopped;
}

bool MediaSession::hasGraph() const
{
    return m_graph->active();
}

void MediaSession::pause()
{
    m_graph->pause();
}

void MediaSession::resume()
{
    m_graph->run();
}

double MediaSession::rate() const
{
    return m_graph->rate();
}

void MediaSession::setRate(double rate)
{
    m_graph->setRate(rate);
}

bool MediaSession::seekable() const
{
    return m_graph->seekable();
}

qint64 MediaSession::currentPosition() const
{
    return m_graph->currentPosition();
}

bool MediaSession::queryPosition(qint64& current) const
{
    return m_graph->queryPosition(current);
}

void MediaSession::setPosition(qint64 current)
{
    m_graph->setPositions(current);
}

void MediaSession::emptyGraph()
{
    // clear stops and empties the graph, which may first hand a recording off to complete its
    // file; setActive(false) then releases the pipeline.
    m_graph->clear();
    m_graph->setActive(false);
}
