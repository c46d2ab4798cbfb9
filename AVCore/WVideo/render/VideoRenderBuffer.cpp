/*
 * Decides when each received frame is drawn. PushFrame feeds the frame's timestamp to the jitter
 * buffer and appends the frame; GetFrame anchors the play clock again about every 2 s, compares it
 * with the front timestamp, and either hands the frame out or says how long to sleep. Jitter
 * changes shift the same clock through OnJitterDelayChanged. m_lock guards the queue and the two
 * timestamps that bound it, both 0 while the queue is empty. Frames handed out also pass the lag
 * and stall trackers, which add up events for the statistics records.
 */
#include "WVideo/render/VideoRenderBuffer.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/proc/StatsPeriod.h"

#include "avcommon/AVTransHeader.h"
#include "log/LogJson.h"

#include <algorithm>
#include <cstdlib>

namespace wvideo {

uint32_t FrameTimestamp(const uint8_t* frame)
{
    return avcommon::VideoFrameHeader::Read(frame).timestamp;
}

bool FrameIsKey(const uint8_t* frame)
{
    return avcommon::VideoFrameHeader::Read(frame).keyFrame;
}

CVideoRenderBuffer::CVideoRenderBuffer(WVideo::TickSource tick)
    : m_tick(tick ? tick : WVideo::kSystemTick), m_ownClock(m_tick), m_jitter(this, m_tick)
{
}

CVideoRenderBuffer::~CVideoRenderBuffer()
{
    // With 0 no span is short enough to keep, so every frame goes back to the allocator.
    ClearFrames(0);
}

size_t CVideoRenderBuffer::QueuedFrames()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_frames.size();
}

uint32_t CVideoRenderBuffer::OldestTimestamp()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nOldest;
}

uint32_t CVideoRenderBuffer::NewestTimestamp()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_nNewest;
}

void CVideoRenderBuffer::PushFrame(const uint8_t* frame, uint32_t length)
{
    if (!frame || length < avcommon::kFullVideoHeaderSize)
        return;
    const uint32_t ts = FrameTimestamp(frame);
    // Called without m_lock, which OnJitterDelayChanged takes itself. The timestamp counts for
    // jitter even if the frame is dropped below for want of a buffer.
    m_jitter.Update(ts);

    // The queue is cut only at a key frame, since the frames after it can be decoded without the
    // dropped ones. With oldest 1000 and newest 5000 the span is 4000 and everything waiting goes;
    // a delta frame at that point is simply queued.
    if (FrameIsKey(frame))
    {
        bool overflow;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            overflow = m_nNewest - m_nOldest >= kOverflowSpanMs;
        }
        if (overflow)
        {
            // Play-out restarts at this key frame rather than trailing further behind.
            WVIDEO_LOG("ERR:Render buffer overflow, smtID:%d.\n", m_nStreamId);
            ClearFrames(0);
        }
    }

    FrameElement* element = m_pAllocator ? m_pAllocator->Alloc() : nullptr;
    if (!element || !element->data.SetData(frame, length))
    {
        // An element that could not be filled never reaches the queue, so it is handed back here
        // or it would be lost to the allocator.
        if (element)
            m_pAllocator->Free(element);
        WVIDEO_LOG("ERR:Render buffer alloc fail, smtID:%d.\n", m_nStreamId);
        return;
    }
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_frames.empty())
        m_nOldest = ts;
    m_nNewest = ts;
    m_frames.push_back(element);
}

// Works from the front and keeps m_nOldest on the front frame. With timestamps 1000, 1500, 2500
// and keepMs 1000, the spans 1500 and 1000 drop the first two frames, and the span 0 keeps the
// last.
void CVideoRenderBuffer::ClearFrames(uint32_t keepMs)
{
    WBASELIB::WAutoLock guard(&m_lock);
    while (!m_frames.empty())
    {
        FrameElement* front = m_frames.front();
        m_nOldest = FrameTimestamp(front->data.GetBuffer());
        if (m_nNewest - m_nOldest < keepMs)
            return;
        m_frames.pop_front();
        if (m_pAllocator)
            m_pAllocator->Free(front);
    }
    m_nOldest = m_nNewest = 0;
}

// A result of 0 means that no audio clock can be used. The pointer is loaded once, so a
// SetSyncTime(nullptr) meanwhile cannot make it null between the calls; the clock object itself
// must still outlive them.
uint32_t CVideoRenderBuffer::FreshExternalTime(uint32_t now)
{
    IPlaySyncTime* external = m_pExternal.load();
    if (!external)
        return 0;
    const uint32_t updated = external->GetBaseTick();
    if (updated == 0 || now - updated > kFreshClockMs)
        return 0;
    return external->GetPlayTime();
}

// change is the whole new delay, not a difference: the shift is the last delay minus this one.
// Going from 100 to 160 shifts the play time by -60. m_nLastJitterDelay is updated on both paths,
// so the next difference starts from the right value.
void CVideoRenderBuffer::OnJitterDelayChanged(int32_t change, int32_t, int32_t)
{
    const uint32_t now = m_tick();
    if (FreshExternalTime(now) != 0)
    {
        // The audio clock governs; the delay is applied once the video runs on its own.
        m_nLastJitterDelay = change;
        return;
    }
    uint32_t oldest;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        oldest = m_nOldest;
    }
    // A growing delay moves the video clock back by the growth, so frames are held longer.
    m_ownClock.ShiftPlayTime(m_nLastJitterDelay - change, oldest);
    m_nLastJitterDelay = change;
}

// Picks the time to anchor on: the fresh audio clock, else the own clock if it has been set, else
// the oldest queued timestamp. With none of them it returns false and leaves m_nLastSyncTick
// alone, so the next GetFrame tries again at once.
bool CVideoRenderBuffer::SyncPlayTime()
{
    const uint32_t now = m_tick();
    uint32_t t = FreshExternalTime(now);
    WBASELIB::WAutoLock guard(&m_lock);
    if (t == 0)
        t = m_ownClock.GetBaseTick() != 0 ? m_ownClock.GetPlayTime() : m_nOldest;
    if (t == 0)
        return false;
    m_ownClock.SetPlayTime(t);
    const uint32_t span = m_nNewest - m_nOldest;
    // Above 2 s of waiting video the clock runs at the span in units of 2 s.
    const double rate = span < 2000 ? 1.0 : static_cast<double>(span) * 2.0 / 4000.0;
    m_ownClock.SetRate(rate);
    m_nLastSyncTick = now;
    return true;
}

namespace {
uint32_t ClampWait(uint32_t wait, uint32_t floor = CVideoRenderBuffer::kMinWaitMs)
{
    if (wait > CVideoRenderBuffer::kMaxWaitMs)
        return CVideoRenderBuffer::kMaxWaitMs;
    return wait < floor ? floor : wait;
}

// Clock distance turned into real time: 300 ms ahead at rate 1.5 is a wait of 200 ms. Callers make
// sure that ts is ahead of play, since a negative double has no defined conversion to uint32_t.
uint32_t WaitUntil(uint32_t ts, uint32_t play, double rate)
{
    return static_cast<uint32_t>(static_cast<double>(static_cast<int32_t>(ts - play)) / rate);
}
} // namespace

uint32_t CVideoRenderBuffer::IdleWait(uint32_t now)
{
    // A clock left running fast would race ahead of the next stream's timestamps while the
    // queue stays empty; it sleeps until the next re-anchor, which sets the rate back to 1.
    if (m_ownClock.GetBaseTick() == 0 || m_ownClock.GetRate() == 1.0)
        return kIdleWait;
    const uint32_t sinceSync = now - m_nLastSyncTick;
    // 1500 ms after the last anchor this gives 501; once the anchor is due it gives 1, so that
    // GetFrame soon runs again.
    return sinceSync >= kResyncMs ? kMinDueWaitMs : kResyncMs - sinceSync;
}

FrameElement* CVideoRenderBuffer::GetFrame(uint32_t& wait)
{
    const uint32_t now = m_tick();
    // A buffer never anchored (last sync tick 0) anchors on its first call.
    if ((m_nLastSyncTick == 0 || now - m_nLastSyncTick >= kResyncMs) && !SyncPlayTime())
    {
        // No anchor was found. QueuedFrames takes m_lock, which is not held yet.
        wait = QueuedFrames() == 0 ? IdleWait(now) : kMinWaitMs;
        return nullptr;
    }
    uint32_t play = m_ownClock.GetPlayTime();
    FrameElement* frame = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_frames.empty())
        {
            wait = IdleWait(now);
            return nullptr;
        }
        uint32_t ts = FrameTimestamp(m_frames.front()->data.GetBuffer());
        // The signed 32-bit difference copes with either value being ahead. It is widened before
        // abs because the smallest int32_t has no positive counterpart.
        if (std::abs(static_cast<int64_t>(static_cast<int32_t>(ts - play))) >= kResetDriftMs)
        {
            m_ownClock.Reset();
            WVIDEO_LOG("reset time");
            // SyncPlayTime takes m_lock again inside this scope, so the lock must be one that the
            // same thread can take twice.
            if (!SyncPlayTime())
            {
                wait = ClampWait(wait);
                return nullptr;
            }
            play = m_ownClock.GetPlayTime();
        }
        if (static_cast<int32_t>(ts - play) > 0)
        {
            wait = WaitUntil(ts, play, m_ownClock.GetRate());
        }
        else
        {
            // Both trackers see only frames that are really handed out, once each and in play
            // order.
            TrackOutOfSync(now, play, ts);
            TrackStall(now, ts);
            frame = m_frames.front();
            m_frames.pop_front();
            if (m_frames.empty())
            {
                m_nOldest = m_nNewest = 0;
                // Returns past the final ClampWait, which would cut kIdleWait down to 2000 ms and
                // wake an idle proxy for nothing.
                wait = IdleWait(now);
                return frame;
            }
            m_nOldest = FrameTimestamp(m_frames.front()->data.GetBuffer());
            // A next frame that is already due gives 0, which ClampWait raises to 1 ms.
            wait = static_cast<int32_t>(m_nOldest - play) <= 0 ? 0
                                                               : WaitUntil(m_nOldest, play, m_ownClock.GetRate());
        }
    }
    // A queued frame is looked at again when it is due, not on a 10 ms poll: rounded up to the
    // poll, a frame held a few milliseconds for jitter would be held ten.
    wait = ClampWait(wait, kMinDueWaitMs);
    return frame;
}

// A period opens at the first frame 300 ms or more behind the clock and is counted when a frame is
// below that again. Lag 350 at tick 10000 and 120 at tick 10900 make one event of 900 ms; a period
// still open is in no record.
void CVideoRenderBuffer::TrackOutOfSync(uint32_t now, uint32_t play, uint32_t ts)
{
    const int32_t lag = static_cast<int32_t>(play - ts);
    if (lag >= kLagMs && !m_bLagging)
    {
        m_bLagging = true;
        m_nLagStart = now;
    }
    else if (lag < kLagMs && m_bLagging)
    {
        m_bLagging = false;
        if (m_outOfSync.Add(now, now - m_nLagStart))
        {
            WriteOutOfSyncRecord(m_outOfSync.events, m_outOfSync.time);
            m_outOfSync.Restart(now);
        }
    }
}

// Compares each frame with the one before it, in real time and in timestamps. A gap of 300 ms or
// more opens a stall that starts at the earlier frame; the first frame with both gaps short closes
// it. Frames drawn at ticks 1000, 1500 and 1540 give a stall of 540 ms. If both kinds are open,
// the longer one counts.
void CVideoRenderBuffer::TrackStall(uint32_t now, uint32_t ts)
{
    if (m_nLastRenderTick != 0 && m_nLastRenderedTs != 0)
    {
        const uint32_t wallGap = now - m_nLastRenderTick;
        const uint32_t mediaGap = ts - m_nLastRenderedTs;
        if (wallGap < kStallMs && mediaGap < kStallMs)
        {
            if (m_bStallTick || m_bStallTs)
            {
                uint32_t stall = 0;
                if (m_bStallTick)
                {
                    stall = now - m_nStallStartTick;
                    if (m_bStallTs)
                        stall = std::max(stall, ts - m_nStallStartTs);
                }
                else
                {
                    stall = ts - m_nStallStartTs;
                }
                m_bStallTick = m_bStallTs = false;
                if (m_stall.Add(now, stall))
                {
                    WriteStallRecord(m_stall.events, m_stall.time);
                    m_stall.Restart(now);
                }
            }
        }
        else
        {
            // An open stall keeps its first start, so several long gaps in a row make one event.
            if (wallGap >= kStallMs && !m_bStallTick)
            {
                m_bStallTick = true;
                m_nStallStartTick = m_nLastRenderTick;
            }
            if (mediaGap >= kStallMs && !m_bStallTs)
            {
                m_bStallTs = true;
                m_nStallStartTs = m_nLastRenderedTs;
            }
        }
    }
    m_nLastRenderTick = now;
    m_nLastRenderedTs = ts;
}

// The first event is due at once, later ones wait for the period to pass. After a record at 20000,
// events at 22000 and 26000 go out together at 26000 with a count of 2.
bool CVideoRenderBuffer::RecordWindow::Add(uint32_t now, uint32_t duration)
{
    ++events;
    time += duration;
    return !written || now - lastRecord >= kRecordPeriodMs;
}

void CVideoRenderBuffer::RecordWindow::Restart(uint32_t now)
{
    written = true;
    lastRecord = now;
    events = 0;
    time = 0;
}

void CVideoRenderBuffer::WriteOutOfSyncRecord(uint32_t events, uint32_t time)
{
    // The caller restarts its window either way, so events counted while logging is off are not
    // reported later.
    if (!WVideoLogEnabled())
        return;
    Kestrune::LogJson record;
    record.StartObject();
    record.AddUInt("stmid", m_nStreamId);
    record.AddUInt("usyccount", events);
    record.AddUInt("usyctime", time);
    record.EndObject();
    WVideo::EmitVideoRecord(record);
}

void CVideoRenderBuffer::WriteStallRecord(uint32_t events, uint32_t time)
{
    if (!WVideoLogEnabled())
        return;
    Kestrune::LogJson record;
    record.StartObject();
    record.AddString("title", "videostuck");
    record.AddUInt("stmid", m_nStreamId);
    record.AddUInt("stuckcount", events);
    record.AddUInt("stucktime", time);
    record.EndObject();
    WVideo::EmitVideoRecord(record);
}

} // namespace wvideo
