/*
 * Builds, initialises and starts the connector for a new outgoing session and answers a reconnect
 * request with null.
 */
#include "sessiondialerfactory.h"

#include "sessionconnector.h"

#include <memory>
#include <new>

ISessionDialer* CSessionDialerFactory::StartConnector(CGlobalConfig* pConfig, IConnectorNotify* pNotify,
                                                      const SessionConnectRequest& request)
{
    std::unique_ptr<CSessionConnector> connector(new (std::nothrow) CSessionConnector);
    if (!connector || !connector->Init(pConfig, pNotify) ||
        !connector->Start(request.szAddrLink, request.pAddrList, request.bSessionType, request.wApplicationID,
                          request.wLocalSessionID, request.dwUdpListenSock))
        return nullptr;
    // Ownership passes to the caller only after both Init and Start succeeded; on the failure path
    // above, the unique_ptr deletes the connector.
    return connector.release();
}

ISessionDialer* CSessionDialerFactory::StartReconnector(CGlobalConfig*, IReconnectorNotify*,
                                                        const SessionReconnectRequest&)
{
    return nullptr;
}
