// The per-session event queue: a bounded ring of 1000 events with the session that owns it and
// the flag telling that the session's socket reading is paused because the queue filled up.
// Reliable data and the session's changes of state may go past the bound: they wait, in order,
// behind the ring.
#pragma once

#include "sessionmanager/sessiondefine.h"

#include "wnetwork/SimpleMsgQueue.h"

#include <atomic>
#include <cstdint>
#include <deque>

class IWNetwork;

// What the manager asks of the session whose events a queue holds.
class ISessionEventOwner
{
public:
    // False, leaving the values alone, once the application has closed the session.
    virtual bool GetSessionUserData(uint64_t* pUserData1, uint64_t* pUserData2) = 0;
    // The id of the session's socket, 0 when it holds none.
    virtual uint32_t GetSessionSock() = 0;

protected:
    ~ISessionEventOwner() = default;
};

class CSessionEventQueue
{
public:
    static constexpr uint32_t kCapacity = 1000;
    // Reading of the session's socket pauses at this many queued events and resumes below the
    // second mark, so a slow user throttles the sender instead of overflowing the queue.
    static constexpr uint32_t kPauseCount = kCapacity * 6 / 10;
    static constexpr uint32_t kResumeCount = kCapacity * 2 / 10;
    // What data may wait behind the ring, by events and by payload bytes. The reads the network
    // made before a pause took hold come to far less; a peer that passes either bound floods the
    // session, and its data is refused rather than held.
    static constexpr uint32_t kOverflowMaxEvents = kCapacity * 16;
    static constexpr uint64_t kOverflowMaxBytes = uint64_t{16} << 20;

    // Made closed: a queue of the pool takes events only once it is opened for a session.
    CSessionEventQueue();
    virtual ~CSessionEventQueue() = default;
    CSessionEventQueue(const CSessionEventQueue&) = delete;
    CSessionEventQueue& operator=(const CSessionEventQueue&) = delete;

    void Open(ISessionEventOwner* pOwner);
    // Refuses further pushes and pops; forgets the owner and the paused flag.
    void Close();

    // False when closed, or when full unless pastCapacity. A reliable packet that the stream has
    // delivered must not be refused: reads the network made before the pause still arrive and
    // may hold more packets than the room left, so such a packet waits past the bound (the
    // paused reading keeps the excess to those reads). Data waits past the bound only within
    // kOverflowMaxEvents and kOverflowMaxBytes; other events (changes of state) always may.
    // countAfter receives the count after the push, the waiting events included.
    bool Push(SESSION_EVENT2* pEvent, uint32_t* countAfter, bool pastCapacity = false);
    // Null when closed or empty; remaining receives the count left (0 when nothing was taken).
    SESSION_EVENT2* Pop(uint32_t* remaining);
    // Takes events out whatever the closed flag says, for the queue's teardown.
    SESSION_EVENT2* PopForTeardown();

    uint32_t GetCount();
    uint32_t GetCapacity() const { return m_queue.GetCapacity(); }
    ISessionEventOwner* GetOwner() const { return m_pOwner.load(std::memory_order_acquire); }
    bool IsPaused() const { return m_bPaused.load(std::memory_order_acquire); }
    void SetPaused(bool paused) { m_bPaused.store(paused, std::memory_order_release); }

    enum class ReadPause
    {
        kUnchanged,
        kPaused,
        kResumed,
    };
    // Makes the reading of `sock` follow the queue: paused from kPauseCount queued events on,
    // resumed below kResumeCount. The count, the flag and the call on the network are one step
    // under the queue's lock, so that a pause decided on a count that a concurrent pop has
    // already taken away cannot land after that pop's check and leave an empty queue paused.
    ReadPause UpdateReadPause(IWNetwork* network, uint32_t sock);

private:
    SESSION_EVENT2* TakeOverflowFront(); // under m_lock, with m_overflow not empty

    WBASELIB::WLock m_lock; // makes a pop, its refill from the overflow and its count one step
    WBASELIB::SimpleMsgQueue<SESSION_EVENT2> m_queue;
    std::deque<SESSION_EVENT2*> m_overflow; // behind the full ring, under m_lock
    uint64_t m_overflowBytes = 0;           // payload of the data events in m_overflow
    std::atomic<ISessionEventOwner*> m_pOwner{nullptr};
    std::atomic<bool> m_bPaused{false};
};
