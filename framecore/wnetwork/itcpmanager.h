// The TCP manager's contract with the network interface: every TCP connection that the listen
// manager does not hold, by socket id (256 and up).
#pragma once

#include "wnetwork/ilistenmanager.h"
#include "wnetwork/wnetdefine.h"

#include <cstdint>

namespace WBASELIB {
class WMemoryAllocator;
}

namespace WNET_NETWORK {

class ITcpManager : public IListenCallback
{
public:
    virtual uint32_t Stop() = 0;
    // 0; 5 for a null allocator or a maximum of 0; 6 when the tables cannot be had.
    virtual uint32_t Start(WBASELIB::WMemoryAllocator* memory, uint32_t maxSockets) = 0;
    virtual uint32_t PauseRecv(uint32_t sockId, bool pause) = 0;
    virtual uint32_t SetSockUserData(uint32_t sockId, void* user) = 0;
    virtual uint32_t GetSockOpt(uint32_t sockId, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t SetSockOpt(uint32_t sockId, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t Send(uint32_t sockId, const void* data, uint32_t length) = 0;
    // The pieces in order, taken whole or refused whole, written from where they lie.
    virtual uint32_t SendPieces(uint32_t sockId, const WNET_PIECE* pieces, uint32_t count) = 0;
    // The oldest event of the socket, or null; the caller frees it with WNET_FreeEvent.
    virtual WNET_EVENT* PopupMsg(uint32_t sockId, uint32_t reserved) = 0;
    virtual uint32_t SetSockNotify(uint32_t sockId, const WBASE_NOTIFY* notify) = 0;
    // Closes for good; no event is queued for a close the owner asked for.
    virtual uint32_t CloseSock(uint32_t sockId) = 0;
    // The new socket id, or 0. With a time-out of 0 the connect completes later and is
    // reported with WNET_EVENT_TCP_CONNECTED or WNET_EVENT_TCP_CONNECT_FAILED.
    virtual uint32_t CreateTcpSock(uint32_t remoteIP, uint16_t remotePort, uint32_t timeoutMs,
                                   const WBASE_NOTIFY* notify, void* user) = 0;
};

} // namespace WNET_NETWORK
