// The play-out queue of one received video stream. Frames wait here in arrival order until the
// video play clock reaches their timestamps. The clock follows the sender's audio clock while
// that one is attached and fresh (lip sync), otherwise it runs on its own from the stream's
// timestamps; it is moved back when network jitter grows, runs faster while more than 2 s of
// video wait, and is reset when timestamps and clock drift 5 s apart. Out-of-sync periods and
// stalls are reported as statistics records.
#pragma once

#include "WVideo/proc/TickSource.h"
#include "WVideo/render/JitterBuffer.h"

#include "avcommon/AVPlaySyncTime.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WFlexBuffer.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <list>

namespace wvideo {

using FrameAllocator = WBASELIB::WElementAllocator<WBASELIB::WFlexBuffer>;
using FrameElement = FrameAllocator::it;

class CVideoRenderBuffer final : public JitterBufferUpdataCallBack
{
public:
    // Nothing queued: the proxy sleeps until a frame is written, which wakes it. A tile that
    // receives nothing then costs no wake-ups at all.
    static constexpr uint32_t kIdleWait = UINT32_MAX;
    static constexpr uint32_t kMinWaitMs = 10;    // queued frames the clock cannot place yet
    static constexpr uint32_t kMinDueWaitMs = 1;  // a queued frame: until it is due
    static constexpr uint32_t kMaxWaitMs = 2000;
    static constexpr uint32_t kOverflowSpanMs = 4000;
    static constexpr uint32_t kResyncMs = 2001;
    static constexpr uint32_t kFreshClockMs = 3999;
    static constexpr int32_t kResetDriftMs = 5000;
    static constexpr int32_t kLagMs = 300;
    static constexpr uint32_t kStallMs = 300;
    static constexpr uint32_t kRecordPeriodMs = 5000;

    explicit CVideoRenderBuffer(WVideo::TickSource tick = WVideo::kSystemTick);
    ~CVideoRenderBuffer() override;
    CVideoRenderBuffer(const CVideoRenderBuffer&) = delete;
    CVideoRenderBuffer& operator=(const CVideoRenderBuffer&) = delete;

    // Set before the first frame; the allocator outlives the buffer.
    void SetAllocator(FrameAllocator* allocator) { m_pAllocator = allocator; }
    void SetStreamId(uint32_t streamId) { m_nStreamId = streamId; }
    // The audio clock to follow, or null. Not owned: the caller keeps it alive while attached.
    void SetSyncTime(IPlaySyncTime* clock) { m_pExternal.store(clock); }

    // Writer's thread. The frame begins with its 8-byte header; shorter frames are dropped.
    void PushFrame(const uint8_t* frame, uint32_t length);
    // Proxy thread: the due frame (the caller hands it back to the allocator), or null. `wait`
    // comes back as the time until the next frame is due, 1 to 2000 ms; kIdleWait with none
    // queued, once the clock runs at its own pace again; 10 ms while queued frames give the
    // clock nothing to anchor on.
    FrameElement* GetFrame(uint32_t& wait);
    // Drops frames from the front while the queued span is at least `keepMs`.
    void ClearFrames(uint32_t keepMs);

    void OnJitterDelayChanged(int32_t change, int32_t step, int32_t oldTarget) override;

    // What tests look at.
    size_t QueuedFrames();
    uint32_t OldestTimestamp();
    uint32_t NewestTimestamp();
    CAVPlaySyncTime& OwnClock() { return m_ownClock; }
    const JitterBuffer& Jitter() const { return m_jitter; }

private:
    // The external clock's play time when it is attached, was set at most 3999 ms ago and is
    // not zero; else 0.
    uint32_t FreshExternalTime(uint32_t now);
    bool SyncPlayTime();
    // The wait with nothing queued: kIdleWait, or the time to the next re-anchor while the
    // clock still runs at another rate than 1.
    uint32_t IdleWait(uint32_t now);
    void TrackOutOfSync(uint32_t now, uint32_t play, uint32_t ts);
    void TrackStall(uint32_t now, uint32_t ts);

    // One kind of record: events and their time, written at once the first time and then at
    // most every 5 s.
    struct RecordWindow
    {
        bool written = false;
        uint32_t lastRecord = 0;
        uint32_t events = 0;
        uint32_t time = 0;
        // True when a record is due now; the caller writes Events()/Time() and then Restart.
        bool Add(uint32_t now, uint32_t duration);
        void Restart(uint32_t now);
    };
    void WriteOutOfSyncRecord(uint32_t events, uint32_t time);
    void WriteStallRecord(uint32_t events, uint32_t time);

    const WVideo::TickSource m_tick;
    WBASELIB::WLock m_lock;
    std::list<FrameElement*> m_frames; // under m_lock
    FrameAllocator* m_pAllocator = nullptr;
    uint32_t m_nOldest = 0; // under m_lock
    uint32_t m_nNewest = 0; // under m_lock
    std::atomic<IPlaySyncTime*> m_pExternal{nullptr};
    CAVPlaySyncTime m_ownClock;
    uint32_t m_nLastSyncTick = 0; // proxy thread
    uint32_t m_nStreamId = 0;

    // Proxy thread only.
    RecordWindow m_outOfSync;
    bool m_bLagging = false;
    uint32_t m_nLagStart = 0;
    uint32_t m_nLastRenderedTs = 0;
    uint32_t m_nLastRenderTick = 0;
    bool m_bStallTick = false;
    uint32_t m_nStallStartTick = 0;
    bool m_bStallTs = false;
    uint32_t m_nStallStartTs = 0;
    RecordWindow m_stall;

    JitterBuffer m_jitter;
    int32_t m_nLastJitterDelay = 0; // writer's thread
};

// The 27-bit timestamp and the key-frame bit of a frame's header; the caller checks 8 bytes.
uint32_t FrameTimestamp(const uint8_t* frame);
bool FrameIsKey(const uint8_t* frame);

} // namespace wvideo
