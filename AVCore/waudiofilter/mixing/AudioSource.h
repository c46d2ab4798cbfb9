// The play-out buffer of one remote stream inside a mixing group. The receiving side writes
// packets (or PCM chunks) into it; the play-out thread reads fixed-size PCM blocks. Between
// the two the source queues elements, counts the milliseconds buffered, waits for the jitter
// estimator's start delay before it plays, sheds audio when the queue grows too long, turns
// elements into PCM of the group's format, applies the volume, meters energy, reports play
// time to the sender's clock and reports interruptions ("audiostuck").
//
// Elements that carry the sender's time stamp are queued in its order: the transport hands a
// repaired packet on after the ones sent later, and it still plays in its place while those
// wait; once a later one has been taken to play, or the source has run dry without it, it
// comes too late and is dropped. A source that ran dry starts again from the start delay's
// worth of the newest packets; older ones that came in the same burst are dropped.
#pragma once

#include "waudiofilter/analysis/AudioStatsRecord.h"
#include "waudiofilter/analysis/EnergyFilter.h"
#include "waudiofilter/analysis/JitterEstimation.h"
#include "waudiofilter/conversion/AudioWaveFormatTrans.h"
#include "waudiofilter/conversion/WaveFormat.h"

#include "avcommon/IPlaySyncTime.h"
#include "wbase/WElementAllocator.h"
#include "wbase/WFlexBuffer.h"
#include "wbase/WLock.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace audio_filter {

using AudioBufferAllocator = WBASELIB::WElementAllocator<WBASELIB::WFlexBuffer>;

class AudioSource
{
public:
    static constexpr int32_t kUnityVolume = 80;
    static constexpr uint32_t kPcmCapacity = 192000;
    // Buffering at which a write sheds audio down to the start delay.
    static constexpr uint32_t kMaxDelayMs = 2500;
    // How far behind the stamps seen a packet may fall and still be one of the same stream
    // (a repaired packet comes at most about 600 ms late); anything further is a new timeline.
    static constexpr uint32_t kReorderWindowMs = 1000;

    explicit AudioSource(uint32_t sourceId);
    virtual ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // 0-100. Asking switches the meter on when it is off (the first answer is then 0).
    virtual int32_t GetEnergy();
    virtual void EnableCalEnergy(bool on);
    virtual int32_t GetVolume();
    // 80 is unity; a volume that takes a sample out of range saturates.
    virtual void SetVolume(int32_t volume);
    // Always fills the whole buffer (silence where nothing is available) and returns length.
    virtual uint32_t Read(void* buffer, uint32_t length);
    virtual bool Write(const void* data, uint32_t length) = 0;
    // The allocator (not owned) lends the queue its elements; the output format is the group's.
    virtual bool Init(AudioBufferAllocator* allocator, const WaveFormatEx& output);
    virtual void SetInputFormat(const WaveFormatEx& format);
    // The clock (not owned, may be null) is told the play time of each element played.
    virtual void SetSyncTime(IPlaySyncTime* clock);
    // Back to the freshly created state: empty queue, not playing, no meter.
    virtual void Uninit();

    uint32_t GetSourceId() const { return m_nSourceId; }
    // For tests and statistics.
    bool IsPlaying();
    uint32_t GetBufferedMs();

protected:
    using Element = AudioBufferAllocator::it;

    // The next element as PCM of the output format into out; false when nothing came of it.
    virtual bool ProduceNext(uint8_t* out, uint32_t capacity, uint32_t* length) = 0;
    // The play time of an element, as the queue counts it.
    virtual uint32_t ElementDurationMs(Element* element) = 0;
    // The sender's 27-bit millisecond stamp of an element, when it carries one.
    virtual std::optional<uint32_t> ElementStamp(Element*) { return std::nullopt; }
    // Whether a full read may end an interruption (an encoded source waits for its gaps too).
    virtual bool InterruptionMayEnd() { return true; }
    // Whether reads feed the energy meter.
    virtual bool MetersReads() { return true; }

    // Queues a copy of the data as one element of durationMs, in stamp order; false without an
    // element, and for a stamped element that comes too late (see above).
    bool Enqueue(const void* data, uint32_t length, uint32_t durationMs, bool logStart);
    // The oldest element, off the queue and out of the buffered delay; null when empty.
    Element* TakeOldest();
    void FreeElement(Element* element);
    // 0 drops the oldest element, 1 all, 2 the oldest while more than the start delay is
    // buffered.
    void Shed(int mode);

    void StartInterruption();
    void EndInterruption();
    bool IsUnderrun() const { return m_bUnderrun; }

    WBASELIB::WLock m_lock;
    AudioBufferAllocator* m_pAllocator = nullptr;
    IPlaySyncTime* m_pClock = nullptr;
    CJitterEstimation m_jitter;
    WaveFormatEx m_outFormat{};
    AudioWaveFormatTrans m_trans;
    std::vector<uint8_t> m_pcm;
    uint32_t m_nPcmLength = 0;

private:
    void ApplyVolume(uint8_t* buffer, uint32_t length);
    // Under m_lock: where an element of this stamp goes, counted from the front; the queue's
    // end for one without a stamp.
    size_t PlaceOf(std::optional<uint32_t> stamp);

    std::deque<Element*> m_queue;
    // The stamp of the last stamped element taken off the queue (played or shed).
    std::optional<uint32_t> m_takenStamp;
    uint32_t m_nBufferedMs = 0;
    bool m_bPlaying = false;
    int32_t m_nVolume = kUnityVolume;
    std::unique_ptr<CEnergyFilter> m_pMeter;
    uint32_t m_nShortReads = 0;
    bool m_bInterrupted = false;
    uint32_t m_nInterruptionStart = 0;
    bool m_bUnderrun = false;
    uint32_t m_nSourceId;
    StuckReport m_stuck;
};

} // namespace audio_filter
