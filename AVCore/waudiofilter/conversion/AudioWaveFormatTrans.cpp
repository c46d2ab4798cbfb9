/*
 * Converts 16-bit PCM between two formats by chaining at most two stages, a channel change and a
 * rate change. Init builds only the stages the formats need, and Convert picks its path from which
 * stages exist. Write runs Convert into the tail of an internal queue, which callers read with
 * GetBuffer and shorten with Consume. The resamplers keep filter history between calls, so one
 * object serves one continuous stream.
 */
#include "waudiofilter/conversion/AudioWaveFormatTrans.h"

#include <algorithm>
#include <cstring>

namespace audio_filter {

namespace {

// 100000 bytes times 48000 already exceeds 32 bits, hence the wide product; a zero denominator
// gives 0.
uint32_t Scale(uint32_t bytes, uint32_t numerator, uint32_t denominator)
{
    return denominator ? static_cast<uint32_t>(static_cast<uint64_t>(bytes) * numerator / denominator) : 0;
}

// Scratch buffers grow to exactly what a call needs and never shrink.
uint8_t* Ensure(std::vector<uint8_t>& buffer, uint32_t bytes)
{
    // Growing may move the storage, so a pointer returned earlier for the same buffer is then
    // stale.
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    return buffer.data();
}

} // namespace

bool AudioWaveFormatTrans::Init(const WaveFormatEx& source, const WaveFormatEx& target)
{
    Uninit();
    m_source = source;
    m_target = target;
    const auto monoOrStereo = [](uint16_t c) { return c == 1 || c == 2; };
    if (!monoOrStereo(source.nChannels) || !monoOrStereo(target.nChannels))
        return false;
    if (source.nChannels != target.nChannels)
        m_pReChannel = std::make_unique<AudioReChannel>(static_cast<uint8_t>(source.nChannels),
                                                        static_cast<uint8_t>(target.nChannels));
    if (source.nSamplesPerSec != target.nSamplesPerSec)
    {
        const int in = static_cast<int>(source.nSamplesPerSec);
        const int out = static_cast<int>(target.nSamplesPerSec);
        m_pResample = std::make_unique<libresample::CAudioResample>();
        if (!m_pResample->Init(in, out))
            return false;
        // Two channels resampled side by side need separate filter histories. With a channel
        // change one resampler is enough, since the rate change then runs on the mono side.
        if (target.nChannels == 2 && !m_pReChannel)
        {
            m_pResampleRight = std::make_unique<libresample::CAudioResample>();
            if (!m_pResampleRight->Init(in, out))
                return false;
        }
    }
    // Set last, so Convert refuses to run after any failed step above.
    m_bReady = true;
    return true;
}

void AudioWaveFormatTrans::Uninit()
{
    m_bReady = false;
    m_pResample.reset();
    m_pResampleRight.reset();
    m_pReChannel.reset();
    m_nOutputLength = 0;
}

// Truncates after each stage: 3840 bytes of 48 kHz stereo give 1920 as mono, then 640 at 16 kHz.
uint32_t AudioWaveFormatTrans::GetOutputSize(uint32_t n) const
{
    if (m_pReChannel)
        n = Scale(n, m_target.nChannels, m_source.nChannels);
    if (m_pResample)
        n = Scale(n, m_target.nSamplesPerSec, m_source.nSamplesPerSec);
    return n;
}

uint32_t AudioWaveFormatTrans::GetInputSize(uint32_t n) const
{
    if (m_pReChannel)
        n = Scale(n, m_source.nChannels, m_target.nChannels);
    if (m_pResample)
        n = Scale(n, m_source.nSamplesPerSec, m_target.nSamplesPerSec);
    return n;
}

bool AudioWaveFormatTrans::Convert(const void* source, uint32_t n, void* target, uint32_t* targetBytes)
{
    if (!source || !target || !targetBytes || n == 0 || !m_bReady)
        return false;
    const uint32_t capacity = *targetBytes;
    if (capacity < GetOutputSize(n))
        return false;

    if (m_pReChannel && m_pResample)
    {
        if (m_source.nChannels == 2)
        {
            // Down-mix first: the resampler then has half the samples to filter.
            uint32_t mixed = n / 2;
            uint8_t* mid = Ensure(m_leftIn, mixed);
            if (!m_pReChannel->Convert(source, n, mid, &mixed))
                return false;
            const int got = m_pResample->Convert(mid, static_cast<int>(mixed), target, static_cast<int>(capacity));
            *targetBytes = static_cast<uint32_t>(got);
            // A result of 0 means either failure or that the filter kept all the input; both are
            // reported as false.
            return got != 0;
        }
        // Up-mixing comes last, so one mono resampler does. midBytes uses the same formula as the
        // resampler's own capacity check and so just satisfies it.
        const uint32_t midBytes = Scale(n, m_target.nSamplesPerSec, m_source.nSamplesPerSec);
        uint8_t* mid = Ensure(m_leftIn, midBytes);
        const int got = m_pResample->Convert(source, static_cast<int>(n), mid, static_cast<int>(midBytes));
        if (got == 0)
            return false;
        return m_pReChannel->Convert(mid, static_cast<uint32_t>(got), target, targetBytes);
    }
    if (m_pReChannel)
        return m_pReChannel->Convert(source, n, target, targetBytes);
    if (!m_pResample)
    {
        // Source and target may overlap on this path.
        std::memmove(target, source, n);
        *targetBytes = n;
        return true;
    }
    if (m_source.nChannels == 1)
    {
        const int got = m_pResample->Convert(source, static_cast<int>(n), target, static_cast<int>(capacity));
        *targetBytes = static_cast<uint32_t>(got);
        return got != 0;
    }
    return ConvertStereoRate(source, n, target, targetBytes);
}

// Splits, resamples and re-interleaves. For 3840 bytes from 48 to 16 kHz, half is 1920 and samples
// 960; each side yields up to 640 bytes, so up to 320 pairs or 1280 bytes are written. That fits,
// because twice outBytes never exceeds the GetOutputSize that Convert checked.
bool AudioWaveFormatTrans::ConvertStereoRate(const void* source, uint32_t n, void* target,
                                             uint32_t* targetBytes)
{
    const uint32_t half = n / 2;
    const uint32_t samples = half / 2;
    auto* left = reinterpret_cast<int16_t*>(Ensure(m_leftIn, half));
    auto* right = reinterpret_cast<int16_t*>(Ensure(m_rightIn, half));
    const auto* in = static_cast<const int16_t*>(source);
    for (uint32_t i = 0; i < samples; ++i)
    {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
    }
    const int outBytes = m_pResample->GetOutputSize(static_cast<int>(half));
    uint8_t* leftOut = Ensure(m_leftOut, static_cast<uint32_t>(outBytes));
    uint8_t* rightOut = Ensure(m_rightOut, static_cast<uint32_t>(outBytes));
    const int gotLeft = m_pResample->Convert(left, static_cast<int>(half), leftOut, outBytes);
    const int gotRight = m_pResampleRight->Convert(right, static_cast<int>(half), rightOut, outBytes);
    if (gotLeft == 0 || gotRight == 0)
        return false;
    // Both channels run through identically configured filters, so they produce the same
    // counts; interleaving only what both produced never reads a sample that was not written.
    const uint32_t pairs = static_cast<uint32_t>(std::min(gotLeft, gotRight)) / 2;
    auto* out = static_cast<int16_t*>(target);
    const auto* l = reinterpret_cast<const int16_t*>(leftOut);
    const auto* r = reinterpret_cast<const int16_t*>(rightOut);
    for (uint32_t i = 0; i < pairs; ++i)
    {
        out[2 * i] = l[i];
        out[2 * i + 1] = r[i];
    }
    *targetBytes = pairs * 4;
    return true;
}

bool AudioWaveFormatTrans::Write(const void* source, uint32_t n)
{
    if (n == 0)
        return false;
    const uint32_t need = GetOutputSize(n);
    // The vector's size never falls below m_nOutputLength, so the subtraction cannot wrap.
    if (m_output.size() - m_nOutputLength < need)
        m_output.resize(static_cast<size_t>(m_nOutputLength) + need);
    // Offers the whole free tail, not just need, so the resampler can also hand over samples it
    // held back earlier.
    uint32_t produced = static_cast<uint32_t>(m_output.size() - m_nOutputLength);
    if (!Convert(source, n, m_output.data() + m_nOutputLength, &produced))
        return false;
    // Reached only on success, so a failed conversion leaves the queued bytes as they were.
    m_nOutputLength += produced;
    return true;
}

void AudioWaveFormatTrans::Consume(uint32_t n)
{
    if (n == 0)
        return;
    if (n < m_nOutputLength)
    {
        // The remainder moves to the front so that GetBuffer starts at unread data: of 1300 bytes,
        // consuming 1280 leaves 20. The ranges can overlap, hence memmove.
        std::memmove(m_output.data(), m_output.data() + n, m_nOutputLength - n);
        m_nOutputLength -= n;
    }
    else
    {
        m_nOutputLength = 0;
    }
}

} // namespace audio_filter
