/*
 * Builds a connector or reconnector and starts it, handing it out only once its thread runs. Both
 * methods go through the same steps: allocate without throwing, Init, set the clock, Start. A
 * failure at any step returns null, and the half-made helper is destroyed on the way out.
 */
#include "sessionmanager/dialers/sessiondialerfactory.h"

#include "sessionmanager/dialers/sessionconnector.h"
#include "sessionmanager/dialers/sessionreconnector.h"

#include <memory>
#include <new>

ISessionDialer* CSessionDialerFactory::StartConnector(CGlobalConfig* pConfig, IConnectorNotify* pNotify,
                                                      const SessionConnectRequest& request)
{
    std::unique_ptr<CSessionConnector> connector(new (std::nothrow) CSessionConnector);
    if (!connector || !connector->Init(pConfig, pNotify))
        return nullptr;
    // The clock goes in before Start because the new thread reads it without a lock.
    connector->SetClock(m_pConnectClock.load());
    if (!connector->Start(request.szAddrLink, request.pAddrList, request.bSessionType, request.wApplicationID,
                          request.wLocalSessionID, request.dwUdpListenSock))
        return nullptr;
    // From here the caller owns the running helper and must delete it; the virtual destructor of
    // ISessionDialer makes that possible through the interface.
    return connector.release();
}

ISessionDialer* CSessionDialerFactory::StartReconnector(CGlobalConfig* pConfig, IReconnectorNotify* pNotify,
                                                        const SessionReconnectRequest& request)
{
    std::unique_ptr<CSessionReconnector> reconnector(new (std::nothrow) CSessionReconnector);
    if (!reconnector || !reconnector->Init(pConfig, pNotify))
        return nullptr;
    reconnector->SetClock(m_pReconnectClock.load());
    if (!reconnector->Start(&request.addr, request.bSessionType, request.wApplicationID, request.wLocalSessionID,
                            request.wPeerSessionID, request.bVersion, request.bSecurityType, request.wLastRecvSeq,
                            request.dwReconnectPeriodMs, request.dwUdpListenSock))
        return nullptr;
    return reconnector.release();
}
