// One direction of an impaired network path, with no clock or socket of its own: datagrams go
// in with the time they were sent and come out when their delay has passed, unless the loss
// model drops them. Loss is a seeded two-state model: in the good state each datagram is lost
// with the random-loss probability; a burst starts with burstStart and ends with burstEnd, and
// inside a burst each datagram is lost with burstLoss. The same seed gives the same decisions
// for the same sequence of datagrams.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace kestest {

struct LossProfile
{
    double randomLoss = 0;  // 0..1, in the good state
    double burstStart = 0;  // chance per datagram that a burst starts
    double burstEnd = 0.5;  // chance per datagram that a burst ends
    double burstLoss = 1.0; // loss inside a burst
    uint32_t delayMs = 0;   // one way
    uint64_t seed = 1;
};

class LossyLink
{
public:
    explicit LossyLink(const LossProfile& profile = LossProfile()) { Reset(profile); }

    void Reset(const LossProfile& profile);
    // A new one-way delay for datagrams submitted from now on; those held keep theirs, and
    // none overtakes another.
    void SetDelay(uint32_t delayMs) { m_profile.delayMs = delayMs; }
    // False when the datagram was dropped.
    bool Submit(const uint8_t* data, size_t length, uint32_t nowMs);
    // Moves every datagram due at nowMs into out, oldest first; the count.
    size_t TakeDue(uint32_t nowMs, std::vector<std::vector<uint8_t>>& out);
    // Milliseconds until the next datagram is due (0 when one is due), or -1 when none waits.
    int64_t NextDueIn(uint32_t nowMs) const;

    uint64_t Submitted() const { return m_submitted; }
    uint64_t Dropped() const { return m_dropped; }

private:
    struct Held
    {
        uint32_t due;
        std::vector<uint8_t> data;
    };

    LossProfile m_profile;
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_unit{0.0, 1.0};
    bool m_inBurst = false;
    std::deque<Held> m_held;
    uint64_t m_submitted = 0;
    uint64_t m_dropped = 0;
};

} // namespace kestest
