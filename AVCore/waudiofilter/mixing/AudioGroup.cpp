/*
 * Keeps a map of play-out sources and turns one block from each into a single output block. Init
 * must accept a format before AddSource works; each new source is given that format and the
 * group's shared allocator. Calls by id look the source up under the group lock and forward to it,
 * answering false or 0 for an unknown id. Mix reads the sources in id order, sums and limits them,
 * then feeds the result to the meter. The limiter's gain lives in the group, so it carries over
 * from block to block.
 */
#include "waudiofilter/mixing/AudioGroup.h"

#include "waudiofilter/mixing/AudioMix.h"
#include "waudiofilter/mixing/EncodedAudioSource.h"
#include "waudiofilter/mixing/RawAudioSource.h"

#include <cstring>

namespace audio_filter {

CAudioGroup::CAudioGroup() : m_nGain(kLimiterRestingGain) {}

CAudioGroup::~CAudioGroup()
{
    Uninit();
}

bool CAudioGroup::Init(const WaveFormatEx& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    // Only AddSource passes this format on, so a second Init affects sources added afterwards and
    // not those already in the map.
    m_format = format;
    m_bReady = true;
    return true;
}

// The next id and the limiter's gain are kept, so after another Init the ids carry on from where
// they stopped.
void CAudioGroup::Uninit()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_bReady = false;
    if (m_bCalEnergy)
    {
        m_bCalEnergy = false;
        m_pMeter.reset();
    }
    m_sources.clear();
}

// Takes the lock again while AddSource already holds it, which works only because the lock is
// recursive.
uint32_t CAudioGroup::NewSourceId()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Every id in use would loop forever; a map of four billion sources cannot exist.
    for (;;)
    {
        const uint32_t id = m_nNextId;
        // The wrap goes to 1 because 0 is AddSource's failure answer. After 4294967295 the next
        // candidate is 1, and if a source still holds 1, the loop moves on to 2.
        m_nNextId = id == UINT32_MAX ? 1 : id + 1;
        if (m_sources.find(id) == m_sources.end())
            return id;
    }
}

void CAudioGroup::SetNextSourceIdForTesting(uint32_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_nNextId = id;
}

AudioSource* CAudioGroup::Find(uint32_t id)
{
    const auto it = m_sources.find(id);
    return it == m_sources.end() ? nullptr : it->second.get();
}

uint32_t CAudioGroup::AddSource(uint32_t kind, const WaveFormatEx* format)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bReady)
        return 0;
    // The id is drawn before the kind and format are checked, so a rejected request still uses one
    // up and ids may have gaps.
    const uint32_t id = NewSourceId();
    std::unique_ptr<AudioSource> source;
    if (kind == AUDIO_SOURCE_ENCODED)
    {
        source = std::make_unique<EncodedAudioSource>(id);
    }
    else if (kind == AUDIO_SOURCE_RAW)
    {
        if (!format)
            return 0;
        source = std::make_unique<RawAudioSource>(id);
        source->SetInputFormat(*format);
    }
    else
    {
        return 0;
    }
    // The source gets its allocator and output format before it enters the map, so no lookup can
    // reach one that is not set up.
    source->Init(&m_allocator, m_format);
    m_sources.emplace(id, std::move(source));
    return id;
}

bool CAudioGroup::RemoveSource(uint32_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Erasing destroys the source while the lock is held, so pointers obtained from Find must not
    // outlive the locked section.
    return m_sources.erase(id) > 0;
}

bool CAudioGroup::SourceIsExist(uint32_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    return Find(id) != nullptr;
}

bool CAudioGroup::SetSyncTime(uint32_t id, IPlaySyncTime* clock)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (!source)
        return false;
    source->SetSyncTime(clock);
    return true;
}

bool CAudioGroup::WriteSourceData(uint32_t id, const void* data, uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (!source)
        return false;
    source->Write(data, length);
    return true;
}

uint32_t CAudioGroup::ReadSourceData(uint32_t id, void* buffer, uint32_t length)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    return source ? source->Read(buffer, length) : 0;
}

bool CAudioGroup::SetSourceVolume(uint32_t id, int32_t volume)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (!source)
        return false;
    source->SetVolume(volume);
    return true;
}

int32_t CAudioGroup::GetSourceVolume(uint32_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    return source ? source->GetVolume() : 0;
}

bool CAudioGroup::EnableSourceCalEnergy(uint32_t id, bool on)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    if (!source)
        return false;
    source->EnableCalEnergy(on);
    return true;
}

int32_t CAudioGroup::GetSourceEnergy(uint32_t id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    AudioSource* source = Find(id);
    return source ? source->GetEnergy() : 0;
}

uint32_t CAudioGroup::Mix(void* buffer, uint32_t length)
{
    auto* out = static_cast<int16_t*>(buffer);
    if (!out)
        return 0;
    // Counts whole 16-bit samples; with an odd length the last byte stays outside the sums and the
    // limiter.
    const uint32_t count = length / 2;
    WBASELIB::WAutoLock guard(&m_lock);
    // The accumulator only grows, so a shorter block leaves old sums behind its first count
    // entries.
    if (m_accumulator.size() < count)
        m_accumulator.assign(count, 0);
    std::memset(buffer, 0, length);
    if (m_sources.size() == 1)
    {
        // One source passes through unchanged: no accumulator, no limiter.
        m_sources.begin()->second->Read(buffer, length);
    }
    else if (m_sources.size() > 1)
    {
        bool first = true;
        for (auto& [id, source] : m_sources)
        {
            // The output buffer doubles as scratch space here: each read overwrites the one
            // before, so its samples must be summed before the next source is read.
            if (source->Read(buffer, length) != length)
                continue;
            if (first)
            {
                // The first block is copied rather than added, which replaces the previous mix's
                // sums without a separate clearing pass.
                for (uint32_t i = 0; i < count; ++i)
                    m_accumulator[i] = out[i];
                first = false;
            }
            else
            {
                WAudio_MixAccumulate(m_accumulator.data(), out, count);
            }
        }
        // If no source delivered a full block, the accumulator still holds an earlier mix, which
        // would be played again unless cleared.
        if (first)
            std::memset(m_accumulator.data(), 0, count * sizeof(int32_t));
        WAudio_MixLimit(m_accumulator.data(), out, count, &m_nGain);
    }
    if (m_bCalEnergy && m_pMeter)
        m_pMeter->Process(buffer, length);
    return length;
}

void CAudioGroup::EnableCalEnergy(bool on)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Repeating the current setting returns early, so enabling twice does not restart a running
    // meter.
    if (on == m_bCalEnergy)
        return;
    m_bCalEnergy = on;
    if (on)
    {
        m_pMeter = std::make_unique<CEnergyFilter>();
        m_pMeter->Start();
    }
    else
    {
        m_pMeter.reset();
    }
}

// Answers 0 while the meter is off and does not switch it on, unlike a source's own GetEnergy.
int32_t CAudioGroup::GetEnergy()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_pMeter ? m_pMeter->GetLevel() : 0;
}

} // namespace audio_filter
