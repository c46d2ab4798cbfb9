// The listen manager's contract with its owner and with the TCP manager that adopts accepted
// connections.
#pragma once

#include "wnetwork/wnetdefine.h"

#include <cstdint>

namespace WNET_NETWORK {

// An accepted connection on its way to the TCP manager; also the accept table's record.
struct AcceptItem
{
    int socket = -1;
    WBASE_NOTIFY notify = {}; // the listen slot's target: where the connection reports later
    uint32_t dwLocalIP = 0;
    uint16_t wLocalPort = 0;
    uint32_t dwRemoteIP = 0;
    uint16_t wRemotePort = 0;
    uint32_t dwAcceptTime = 0;
    uint32_t dwTimeout = 0;
    WBASE_NOTIFY threadNotify = {}; // the listen thread: message 200 (event code, socket id)
    uint32_t nListenID = 0;
};

// Implemented by the TCP manager.
class IListenCallback
{
public:
    virtual ~IListenCallback() = default;
    // The id of a new TCP socket that owns the descriptor, reports to the thread notify and holds
    // its data back; 0 when none could be made (the descriptor then stays with the caller).
    virtual uint32_t CreateSock(const AcceptItem* item) = 0;
    // keep: the socket switches to the item's notify and announces data it already holds;
    // otherwise the TCP manager closes and frees it.
    virtual void AcceptSock(uint32_t sockId, bool keep) = 0;
};

class IListenManager
{
public:
    virtual ~IListenManager() = default;
    virtual uint32_t SetSockNotify(uint32_t listenId, const WBASE_NOTIFY* notify) = 0;
    // Never waits; the caller frees the event with WNET_FreeEvent.
    virtual WNET_EVENT* PopupMsg(uint32_t listenId, uint32_t waitTime) = 0;
    virtual uint32_t GetSockOpt(uint32_t listenId, uint32_t option, int* value, int* length) = 0;
    virtual uint32_t SetSockOpt(uint32_t listenId, uint32_t option, const int* value,
                                int* length) = 0;
    virtual uint32_t RemoveListen(uint32_t listenId) = 0;
    // The new listen id (1..63), or 0.
    virtual uint32_t AddListen(uint32_t localIP, uint16_t port, const WBASE_NOTIFY* notify) = 0;
    virtual void Stop() = 0;
    // 0 started, 1 the thread did not start, 5 no callback.
    virtual uint32_t Start(IListenCallback* callback) = 0;
};

} // namespace WNET_NETWORK
