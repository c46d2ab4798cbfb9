// One pump per socket at a time. A socket's events may be taken by the working thread (told by
// a posted message) and by the network's reading thread (told at the end of its pass); its
// events must reach the handler in order all the same. A thread that finds the socket being
// pumped leaves a mark and returns at once, and the thread pumping it goes round again, so no
// event is left behind and nobody waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace FRAMEWORKSDK {

class CSocketPumpGate
{
public:
    // True: this thread now pumps the socket. False: another one does and will go round again,
    // or (for a pump on the reading thread) the gate is closed.
    bool Enter(uint32_t socketId, bool reading);
    // True when the pump is over; false when events came meanwhile and it must go round again.
    bool Leave(uint32_t socketId, bool reading);
    // Refuses further pumps on reading threads and waits for those in progress, except the
    // calling thread's own.
    void Close();
    void Open();

private:
    struct Pump
    {
        bool again = false;
        bool reading = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<uint32_t, Pump> m_pumps;
    uint32_t m_reading = 0;
    bool m_closed = false;
};

} // namespace FRAMEWORKSDK
