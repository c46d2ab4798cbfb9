// The session layer's own helpers for sessions that connect: the factory the manager installs
// in every session it creates.
#pragma once

#include "sessionmanager/sessiondialer.h"

class CSessionDialerFactory : public ISessionDialerFactory
{
public:
    virtual ~CSessionDialerFactory() = default;

    // A started CSessionConnector, or null when it could not start.
    ISessionDialer* StartConnector(CGlobalConfig* pConfig, IConnectorNotify* pNotify,
                                   const SessionConnectRequest& request) override;
    // No reconnector is built into this layer yet: a lost connection closes the session.
    ISessionDialer* StartReconnector(CGlobalConfig* pConfig, IReconnectorNotify* pNotify,
                                     const SessionReconnectRequest& request) override;
};
