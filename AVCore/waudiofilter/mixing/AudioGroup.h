// The mixing group of one audio device: the play-out sources of every remote stream, mixed
// into the blocks the audio engine plays. It hands out source ids, routes data, volume,
// energy and clock settings by id, meters the mixed output and limits the sum of several
// sources to 16 bits. The group lock is held across every map access and every call into a
// source, the whole mix included, so a source cannot go while it is read or written.
// Lock order: group, then source, then allocator.
#pragma once

#include "waudiofilter/analysis/EnergyFilter.h"
#include "waudiofilter/conversion/WaveFormat.h"
#include "waudiofilter/mixing/AudioSource.h"

#include "avcommon/IPlaySyncTime.h"
#include "wbase/WLock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace audio_filter {

enum AudioSourceKind : uint32_t
{
    AUDIO_SOURCE_ENCODED = 1,
    AUDIO_SOURCE_RAW = 2, // needs its PCM format
};

class CAudioGroup
{
public:
    CAudioGroup();
    virtual ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    // False unless the format is 16-bit PCM.
    bool Init(const WaveFormatEx& format);
    void Uninit();

    // A new source's id, 0 when not ready, for an unknown kind, or a raw source without format.
    uint32_t AddSource(uint32_t kind, const WaveFormatEx* format);
    bool RemoveSource(uint32_t id);
    bool SourceIsExist(uint32_t id);
    bool SetSyncTime(uint32_t id, IPlaySyncTime* clock);
    // True when the source exists, whatever it made of the data.
    bool WriteSourceData(uint32_t id, const void* data, uint32_t length);
    uint32_t ReadSourceData(uint32_t id, void* buffer, uint32_t length);
    bool SetSourceVolume(uint32_t id, int32_t volume);
    int32_t GetSourceVolume(uint32_t id);
    bool EnableSourceCalEnergy(uint32_t id, bool on);
    int32_t GetSourceEnergy(uint32_t id);

    // The mix of every source; always length bytes.
    uint32_t Mix(void* buffer, uint32_t length);
    void EnableCalEnergy(bool on);
    int32_t GetEnergy();

    // Test seam: the id the next source is offered (wrap-around tests).
    void SetNextSourceIdForTesting(uint32_t id);

private:
    uint32_t NewSourceId();
    // The source of the id, or null; the caller holds the lock.
    AudioSource* Find(uint32_t id);

    WBASELIB::WLock m_lock;
    bool m_bReady = false;
    bool m_bCalEnergy = false;
    std::unique_ptr<CEnergyFilter> m_pMeter;
    std::vector<int32_t> m_accumulator;
    WaveFormatEx m_format{};
    // Before the sources: they give their elements back when they go.
    AudioBufferAllocator m_allocator{5};
    std::map<uint32_t, std::unique_ptr<AudioSource>> m_sources;
    uint32_t m_nNextId = 1;
    int32_t m_nGain;
};

} // namespace audio_filter
