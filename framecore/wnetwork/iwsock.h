// What a worker thread knows of a socket: its descriptor, its interest mask and its handlers.
#pragma once

#include <cstdint>

namespace WBASELIB {
class WWakeFd;
}

namespace WNET_NETWORK {

// Interest mask bits, asked afresh on every cycle of the worker.
enum : uint32_t
{
    WSOCK_MASK_READ = 0x01,          // run OnRead when readable
    WSOCK_MASK_WRITE = 0x02,         // run OnWrite when writable
    WSOCK_MASK_ACCEPT = 0x08,        // run OnAccept when readable
    WSOCK_MASK_CONNECT = 0x10,       // connect pending: writable or failed runs OnConnect/OnClose
    WSOCK_MASK_WATCH_READ = 0x20,    // keep watching readability
};

// WaitSendDrain gives the send queue this many checks, this far apart, to empty.
inline constexpr uint32_t kDrainChecks = 10;
inline constexpr uint32_t kDrainSleepMs = 100;

class IWSock
{
public:
    virtual ~IWSock() = default;

    // Handlers answer below 0 when the socket has failed; the worker then closes it.
    virtual int OnConnect() = 0;
    virtual int OnAccept() = 0;
    virtual int OnRead() = 0;
    virtual int OnWrite() = 0;
    virtual int OnClose() = 0;

    virtual int GetSocket() = 0;
    virtual void WaitSendDrain() = 0;
    virtual uint32_t GetSockId() = 0;
    virtual uint32_t GetEventMask() = 0;
    // The wake-up of the worker that lists the socket (null once it leaves the list). Interest
    // that grows outside the worker's own handlers (a send queued, reading resumed, room made
    // in the event queue) signals it, or a worker asleep in poll would not wait for it.
    virtual void SetWorkerWake(WBASELIB::WWakeFd* /*wake*/) {}
};

} // namespace WNET_NETWORK
