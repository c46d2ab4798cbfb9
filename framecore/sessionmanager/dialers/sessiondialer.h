// What a session hands its connecting helpers and what they call back: the connector (first
// connection) and the reconnector (resumption after a lost connection) run on threads of their
// own and report through these notify interfaces. The session owns the helper it started.
#pragma once

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/security/sessionsecurity.h"

#include "wnetwork/wnetdefine.h"

#include <cstdint>
#include <vector>

class CGlobalConfig;

// Called on the connector's thread, never under the session table's lock.
class IConnectorNotify
{
public:
    virtual void OnConnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                             uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock, uint32_t dwLocalIP,
                             uint16_t wLocalPort) = 0;
    virtual void OnConnectFailed() = 0;

protected:
    ~IConnectorNotify() = default;
};

// Called on the reconnector's thread, never under the session table's lock.
class IReconnectorNotify
{
public:
    virtual void OnReconnected(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bSecurityType,
                               uint16_t wPeerLastRecvSeq, uint32_t dwSock, uint32_t dwLocalIP,
                               uint16_t wLocalPort) = 0;
    virtual void OnReconnectFailed() = 0;

protected:
    ~IReconnectorNotify() = default;
};

// Implemented by a connecting session that takes the bytes which followed the accepting reply
// in the same TCP read (the peer may start sending as soon as it accepted). Called on the
// connector's thread in place of IConnectorNotify::OnConnected when such bytes exist; the
// event's data is the rest of the read. The session takes them into its stream before it sets
// its own notification on the socket, so that they come before anything read later. The
// receiver clears *pRelease when it keeps the event.
class IConnectorStreamSink
{
public:
    virtual void OnConnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity, uint8_t bVersion,
                                       uint8_t bSecurityType, uint16_t wPeerSessionID, uint32_t dwSock,
                                       uint32_t dwLocalIP, uint16_t wLocalPort, WNET_EVENT* pRest,
                                       bool* pRelease) = 0;

protected:
    ~IConnectorStreamSink() = default;
};

// The same for a reconnecting session: called on the reconnector's thread in place of
// IReconnectorNotify::OnReconnected when the peer's resent data or acks followed its reply in
// the same TCP read. The session feeds them to its TCP receive path ahead of anything read
// later from the socket. The receiver clears *pRelease when it keeps the event.
class IReconnectorStreamSink
{
public:
    virtual void OnReconnectedWithStream(const ServerAddrItem* pItem, ISessionSecurity* pSecurity,
                                         uint8_t bSecurityType, uint16_t wPeerLastRecvSeq, uint32_t dwSock,
                                         uint32_t dwLocalIP, uint16_t wLocalPort, WNET_EVENT* pRest,
                                         bool* pRelease) = 0;

protected:
    ~IReconnectorStreamSink() = default;
};

// A running connector or reconnector as its session sees it.
class ISessionDialer
{
public:
    virtual ~ISessionDialer() = default;
    // Asks the thread to end without waiting for it.
    virtual void PostQuit() = 0;
    // Ends the thread and waits for it. Never called while holding a lock the thread's
    // callbacks take.
    virtual void Stop() = 0;
    // A session reply that reached the session's UDP socket; true when the thread took the
    // event (it then frees it), false when the caller keeps it.
    virtual bool PostReply(WNET_EVENT* pEvent) = 0;
};

struct SessionConnectRequest
{
    const char* szAddrLink;
    std::vector<ServerAddrItem>* pAddrList; // filled by the connector
    uint8_t bSessionType;
    uint16_t wApplicationID;
    uint16_t wLocalSessionID;
    uint32_t dwUdpListenSock;
};

struct SessionReconnectRequest
{
    ServerAddrItem addr;
    uint8_t bSessionType;
    uint16_t wApplicationID;
    uint16_t wLocalSessionID;
    uint16_t wPeerSessionID;
    uint8_t bVersion;
    uint8_t bSecurityType;
    uint16_t wLastRecvSeq;
    uint32_t dwReconnectPeriodMs;
    uint32_t dwUdpListenSock;
};

// Makes and starts the helpers; the manager installs the layer's own, tests their stand-ins.
// Null when the helper could not be started.
class ISessionDialerFactory
{
public:
    virtual ISessionDialer* StartConnector(CGlobalConfig* pConfig, IConnectorNotify* pNotify,
                                           const SessionConnectRequest& request) = 0;
    virtual ISessionDialer* StartReconnector(CGlobalConfig* pConfig, IReconnectorNotify* pNotify,
                                             const SessionReconnectRequest& request) = 0;

protected:
    ~ISessionDialerFactory() = default;
};
