// The session's one state and the flags the program reads from it.
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"

void MediaSession::enter(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

MediaSession::State MediaSession::activeState(bool active) const
{
    if (active)
        return m_started;
    return m_graph->finishing() ? State::Finishing : State::Idle;
}

void MediaSession::setNeedsReinit(bool on)
{
    if (on == NeedsReinit())
        return;
    if (on) {
        m_beforeRebuild = m_state;
        enter(State::NeedsRebuild);
    } else {
        // The rebuild empties the graph: recordings it held may have ended meanwhile.
        const bool done = m_beforeRebuild == State::Finishing && !m_graph->finishing();
        enter(done ? State::Idle : m_beforeRebuild);
    }
}

bool MediaSession::MediaActive() const
{
    const State state = m_state == State::NeedsRebuild ? m_beforeRebuild : m_state;
    return state == State::Preview || state == State::Recording || state == State::Playing;
}

void MediaSession::setMediaActive(bool on)
{
    // A rebuild still pending keeps its place: the flag lands in the state it goes back to.
    if (NeedsReinit())
        m_beforeRebuild = activeState(on);
    else
        enter(activeState(on));
}

void MediaSession::finished()
{
    if (m_graph->finishing())
        return;
    if (m_state == State::Finishing)
        enter(State::Idle);
    else if (m_state == State::NeedsRebuild && m_beforeRebuild == State::Finishing)
        m_beforeRebuild = State::Idle;
}
