// One pump per socket at a time. A socket's events may be taken by the working thread (told by
// a posted message) and by the network's reading thread (told at the end of its pass); its
// events must reach the handler in order all the same. Sockets are keyed by the caller, which
// may fold several id spaces into one key. A thread that finds the socket being
// pumped leaves a mark and returns at once, and the thread pumping it goes round again, so no
// event is left behind and nobody waits.
//
// The gate also counts the deliveries a reading thread has promised for the end of its pass:
// the owner may not go away before they have run, since the pass calls into it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace FRAMEWORKSDK {

class CSocketPumpGate
{
public:
    // True: this thread now pumps the socket. False: another one does and will go round again,
    // or (for a pump on the reading thread) the gate is closed.
    bool Enter(uint64_t socketKey, bool reading);
    // True when the pump is over; false when events came meanwhile and it must go round again.
    bool Leave(uint64_t socketKey);
    // Before a reading thread asks for a delivery at the end of its pass. False when the gate
    // is closed: nothing may be promised any more.
    bool BeginDeferral();
    // Once a delivery promised by BeginDeferral has run on this thread, or was not queued after
    // all. The owner may be freed as soon as this returns: the caller touches it no more.
    void EndDeferral();
    // Refuses further pumps and deferrals on reading threads and waits for the pumps in
    // progress and the deliveries promised on other threads. Returns how many deliveries this
    // thread itself promised: they run only after the caller's pass, so the caller drops them
    // from the pass instead (they are no longer counted).
    uint32_t Close();
    void Open();

private:
    struct Pump
    {
        bool again = false;
        bool reading = false;
        std::thread::id thread;
    };
    bool Idle(std::thread::id except) const;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<uint64_t, Pump> m_pumps;
    // Deliveries promised, by the reading thread whose pass holds them.
    std::unordered_map<std::thread::id, uint32_t> m_deferred;
    bool m_closed = false;
};

} // namespace FRAMEWORKSDK
