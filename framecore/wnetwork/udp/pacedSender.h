// A byte budget that grows with elapsed time at a configured bitrate: paced UDP sockets ask it
// before each datagram, so that together they leave at no more than that rate.
#pragma once

#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>

namespace WNET_NETWORK {

class PacedSender
{
public:
    static constexpr uint64_t kInitialInterval = 5000;
    static constexpr uint64_t kCheckInterval = 2000;

    PacedSender() = default;
    virtual ~PacedSender() = default;
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    // Takes effect at the next CanSend; the window is kept. Prints and logs the new setting.
    void setBitrate(bool bPacedCtr, uint32_t bitrate);
    // May a datagram of this length leave now? Charges it when it may. Always true while
    // pacing is off.
    bool CanSend(uint32_t length);
    // Gives back the charge of a datagram that could not be sent after all.
    void Refund(uint32_t length);

    bool IsEnabled();
    uint64_t GetBitrate();
    uint64_t GetCheckInterval();

    // For tests: the budget's state, with the window start on the microsecond clock; nothing
    // is carried over from earlier windows.
    void SetWindowForTesting(uint64_t windowStart, uint64_t windowBytes);
    // For tests: the microsecond clock the budget grows on (null: the process clock).
    void SetClockForTesting(uint64_t (*clock)());
    uint64_t GetWindowBytes();

private:
    WBASELIB::WLock m_lock;
    uint64_t m_dwCheckInterval = kInitialInterval;
    uint64_t m_windowStart = 0;
    uint64_t m_windowBytes = 0;
    int64_t m_carry = 0; // bytes earlier windows left over (at most one datagram) or overdrew
    uint64_t m_dwBitrate = 4294967295u;
    bool m_bPacedCtr = false;
    std::atomic<uint64_t (*)()> m_clock{nullptr};
};

} // namespace WNET_NETWORK
