/*
 * Tracks one session's connection so that its owner can ask ShouldReconnect after a close or a
 * failed create.
 */
#include "wmultiavmp/session/ReconnectorState.h"

#include "wmultiavmp/MediaLog.h"

void CReconnectorState::onConnectStart()
{
    AVMP_LOG("INF:CReconnectorState::onConnectStart\n");
    m_nState.store(STATE_CONNECTING);
}

void CReconnectorState::onConnectEstablished()
{
    AVMP_LOG("INF:CReconnectorState::onConnectEstablished\n");
    // Set before the state, so a thread that sees this connection lost also sees that it was
    // established.
    m_bEstablished.store(true);
    m_nState.store(STATE_CONNECTED);
}

void CReconnectorState::MarkLost()
{
    // A failed exchange reloads the state and tests it again, so an idle session is not marked
    // lost.
    int state = m_nState.load();
    while ((state == STATE_CONNECTING || state == STATE_CONNECTED) &&
           !m_nState.compare_exchange_weak(state, STATE_LOST))
    {
    }
}

void CReconnectorState::onSessionClosed()
{
    AVMP_LOG("INF:CReconnectorState::onSessionClosed\n");
    MarkLost();
}

void CReconnectorState::onSessionCreateFail()
{
    AVMP_LOG("INF:CReconnectorState::onSessionCreateFail\n");
    MarkLost();
}

bool CReconnectorState::ShouldReconnect() const
{
    return m_nState.load() == STATE_LOST && (!m_bRequireEstablished || m_bEstablished.load());
}
