// The session layer's own helpers for sessions that connect: the factory the manager installs
// in every session it creates.
#pragma once

#include "sessionmanager/dialers/sessiondialer.h"

#include <atomic>

class IDialerClock;

class CSessionDialerFactory : public ISessionDialerFactory
{
public:
    virtual ~CSessionDialerFactory() = default;

    // A started CSessionConnector, or null when it could not start.
    ISessionDialer* StartConnector(CGlobalConfig* pConfig, IConnectorNotify* pNotify,
                                   const SessionConnectRequest& request) override;
    // A started CSessionReconnector, or null when it could not start.
    ISessionDialer* StartReconnector(CGlobalConfig* pConfig, IReconnectorNotify* pNotify,
                                     const SessionReconnectRequest& request) override;

    // Test seam: reconnectors started from now on keep their schedules (attempt windows,
    // pauses, the whole period) on this clock (null: the real one). The clock must outlive them.
    void SetReconnectClockForTesting(IDialerClock* pClock) { m_pReconnectClock.store(pClock); }
    // Test seam, apart from the reconnect one so that faster reconnects keep first connects on
    // real time: connectors started from now on time their reply windows on this clock (null:
    // the real one). The clock must outlive them.
    void SetConnectClockForTesting(IDialerClock* pClock) { m_pConnectClock.store(pClock); }

private:
    std::atomic<IDialerClock*> m_pReconnectClock{nullptr};
    std::atomic<IDialerClock*> m_pConnectClock{nullptr};
};
