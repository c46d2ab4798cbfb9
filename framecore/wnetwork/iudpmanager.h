// The UDP manager's contract with the network interface: every UDP socket of the library, by
// UDP socket id (1 to the maximum, a space of its own).
#pragma once

#include "wnetwork/wnetdefine.h"

#include <cstdint>

namespace WBASELIB {
class WMemoryAllocator;
class ITimerManager;
} // namespace WBASELIB

namespace WNET_NETWORK {

class IUdpManager
{
public:
    virtual ~IUdpManager() = default;
    // Per-socket operations answer 1 when not started, 3 for an id outside the table and 1
    // for an id that is not open; otherwise the socket's own answer.
    virtual uint32_t SetSockUserData(uint32_t sockId, void* user) = 0;
    virtual uint32_t GetSockOpt(uint32_t sockId, uint32_t option, void* value, int* length) = 0;
    virtual uint32_t SetSockOpt(uint32_t sockId, uint32_t option, const void* value,
                                int* length) = 0;
    // The oldest event, or null; the caller frees it with WNET_FreeEvent.
    virtual WNET_EVENT* PopupMsg(uint32_t sockId, uint32_t reserved) = 0;
    virtual uint32_t LeaveMulticast(uint32_t sockId, uint32_t group) = 0;
    virtual uint32_t JoinMulticast(uint32_t sockId, uint32_t group) = 0;
    virtual uint32_t SetSockNotify(uint32_t sockId, const WBASE_NOTIFY* notify) = 0;
    virtual uint32_t SendTo(uint32_t sockId, const void* data, uint32_t length, uint32_t ip,
                            uint16_t port) = 0;
    // No event is raised for a socket its owner closes.
    virtual uint32_t CloseSock(uint32_t sockId) = 0;
    // The new id, or 0.
    virtual uint32_t CreateUdpSock(uint32_t ip, uint16_t port, bool bAsyncSend,
                                   const WBASE_NOTIFY* notify, void* user) = 0;
    virtual uint32_t Stop() = 0;
    // 0; 5 for a missing service or a maximum of 0; 6 when the tables cannot be had.
    virtual uint32_t Start(WBASELIB::WMemoryAllocator* memory, WBASELIB::ITimerManager* timer,
                           uint32_t maxSockets) = 0;
    // Pacing applies to sockets created afterwards.
    virtual uint32_t InitPacedCtr(bool bPacedCtr, uint32_t bitrate) = 0;
};

} // namespace WNET_NETWORK
