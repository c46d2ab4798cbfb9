// Connect and reconnect bookkeeping of one session. The owner's session thread, its timer
// thread and its callers all write it, so the fields are atomic.
#pragma once

#include <atomic>

class CReconnectorState
{
public:
    enum State : int
    {
        STATE_IDLE = 0,
        STATE_CONNECTING = 1,
        STATE_CONNECTED = 2,
        STATE_LOST = 3,
    };

    // With requireEstablished, a session that never got through is not retried.
    explicit CReconnectorState(bool requireEstablished) : m_bRequireEstablished(requireEstablished) {}

    void onConnectStart();
    void onConnectEstablished();
    void onSessionClosed();
    void onSessionCreateFail();
    bool ShouldReconnect() const;
    bool IsConnected() const { return m_nState.load() == STATE_CONNECTED; }
    int GetState() const { return m_nState.load(); }
    bool IsEstablished() const { return m_bEstablished.load(); }

private:
    void MarkLost();

    std::atomic<int> m_nState{STATE_IDLE};
    const bool m_bRequireEstablished;
    std::atomic<bool> m_bEstablished{false};
};
