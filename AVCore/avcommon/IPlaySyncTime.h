// The play clock that keeps one remote user's audio and video aligned: audio playback, the video
// render buffer and the media receivers read and set it from their own threads.
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

class IPlaySyncTime
{
public:
    // Anchors the clock: play time t now.
    virtual HRESULT SetPlayTime(uint32_t t) = 0;
    // Milliseconds of play time now: the anchor plus the ticks since, scaled by the rate.
    virtual uint32_t GetPlayTime() = 0;
    // A new rate re-anchors first, so the play time stays continuous at the change.
    virtual HRESULT SetRate(double rate) = 0;
    virtual double GetRate() = 0;
    virtual uint32_t GetBaseTick() = 0;
    // Play time 0 at tick 0, rate 1.
    virtual void Reset() = 0;

protected:
    ~IPlaySyncTime() = default;
};
