// The play clock shared by the receivers of one remote user.
#pragma once

#include "avcommon/IPlaySyncTime.h"

#include <mutex>

class CAVPlaySyncTime final : public IPlaySyncTime
{
public:
    // The millisecond tick the clock anchors and runs on; tests hand in their own.
    using TickFunction = uint32_t (*)();

    explicit CAVPlaySyncTime(TickFunction tick = nullptr);
    CAVPlaySyncTime(const CAVPlaySyncTime&) = delete;
    CAVPlaySyncTime& operator=(const CAVPlaySyncTime&) = delete;
    virtual ~CAVPlaySyncTime() = default;

    HRESULT SetPlayTime(uint32_t t) override;
    uint32_t GetPlayTime() override;
    HRESULT SetRate(double rate) override;
    double GetRate() override;
    uint32_t GetBaseTick() override;
    void Reset() override;

    // Re-anchors in one step: play time = (the current play time when the clock was ever set,
    // else `unsetTime`) + shift, from now on. A reader never sees the old base with the new tick
    // or a base computed before another writer's anchor. Returns the new base.
    uint32_t ShiftPlayTime(int32_t shift, uint32_t unsetTime);

private:
    uint32_t PlayTimeLocked() const;

    // Audio playback and the video render read the clock on their own threads while a receiver
    // sets it: every field is read and written under the one lock, so a reader never sees a
    // new base time with an old base tick.
    const TickFunction m_tick;
    mutable std::mutex m_mutex;
    uint32_t m_nBasePlayTime = 0;
    uint32_t m_nBaseTick = 0;
    double m_dRate = 1.0;
};
