// Delivery on the reading thread. A socket worker calls a ready socket's read handler while it
// holds the socket's receive lock, and a close on another thread waits for the handler to end,
// so an owner told of data there must not do real work. An owner that wants
// to take the data on this thread instead of handing it to a thread of its own asks for its
// notification again once the pass is over: the worker then calls it on the same thread with
// no lock of the network held.
#pragma once

#include "wbase/WNotify.h"

#include <cstdint>
#include <vector>

// The `reserved` argument of a mode-5 target called by WNET_DeferToPassEnd's delivery.
inline constexpr uint32_t WNET_NOTIFY_PASS_END = 0x5045;

// On a socket worker inside its pass: queues (notify, p1, p2) for delivery after the pass and
// returns true; `queued` (if given) says whether this call added the delivery or found one for
// p2 already waiting. Anywhere else (another thread, a worker outside its pass, a target that is
// not a callback): false, nothing queued.
bool WNET_DeferToPassEnd(const WBASE_NOTIFY& notify, void* p1, uint64_t p2, bool* queued = nullptr);

// Drops the deliveries still waiting in this thread's pass (open or delivering) whose target's
// user value is `user`, and returns how many. An owner that goes away on the reading thread
// before the pass ends calls it, so that the pass does not call into freed memory.
uint32_t WNET_DropDeferred(const void* user);

namespace WNET_NETWORK {

// A worker's pass over its ready sockets: the notifications deferred to its end.
class CReadPass
{
public:
    // Reads a socket makes in one pass while its owner waits for the pass's end: the owner
    // takes the data in batches of this many reads, and what it has not taken stays in the
    // kernel rather than piling up in the socket's event queue.
    static constexpr uint32_t kReadsBeforeDelivery = 8;

    // Opens the pass on this thread; passes do not nest.
    CReadPass();
    ~CReadPass();
    CReadPass(const CReadPass&) = delete;
    CReadPass& operator=(const CReadPass&) = delete;

    // Calls the deferred targets in order, on this thread, with WNET_NOTIFY_PASS_END; the pass
    // is closed first, so a target that defers again is told at once that it cannot.
    void Deliver();

    // The open pass of this thread, or null.
    static CReadPass* Current();
    // A delivery of p2 waits (to any target, or to this one).
    bool Holds(uint64_t p2) const;
    bool Holds(const WBASE_NOTIFY& notify, uint64_t p2) const;
    void Add(const WBASE_NOTIFY& notify, void* p1, uint64_t p2);
    // Drops waiting deliveries to `user` here and in the passes this one interrupts.
    uint32_t Drop(const void* user);

private:
    struct Deferred
    {
        WBASE_NOTIFY notify;
        void* p1;
        uint64_t p2;
    };
    std::vector<Deferred> m_deferred;
    CReadPass* m_previous = nullptr;
    bool m_open = true;
};

} // namespace WNET_NETWORK
