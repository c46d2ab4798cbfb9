/*
 * Stands between the codec contract and the two C libraries, checking sizes and copying samples
 * through local arrays. Each class holds one opaque library state, made by Init and released by
 * Uninit; without it Encode and Decode answer false. The header byte settles a frame's size before
 * the library is called.
 */
#include "waudiofilter/codec/AMRWBCodec.h"

#include "waudiofilter/codec/AmrWbFrame.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <cstring>

namespace audio_filter {

namespace {
constexpr uint32_t kFrameSamples = 320;
constexpr uint32_t kFrameBytes = kFrameSamples * 2;
// Room for the largest frame (mode 8, 61 bytes) and then some: the encoder writes into its own
// buffer first, so a short caller buffer is never written past.
constexpr size_t kMaxFrame = 128;

// The library takes a mode number, not a rate: 12650 gives mode 2. Any other rate than these four
// gives -1, which Init refuses.
int ModeForBitrate(int32_t bitrate)
{
    switch (bitrate)
    {
    case 6600:
        return 0;
    case 12650:
        return 2;
    case 18250:
        return 5;
    case 23850:
        return 8;
    default:
        return -1;
    }
}
} // namespace

bool CAMRWBEncoder::Init(const AudioCodecParam& param)
{
    // Dropping the old state first means that a refused configuration leaves the object without
    // one.
    Uninit();
    if (param.sampleRate != 16000 || param.bitsPerSample != 16 || param.channels != 1)
        return false;
    const int mode = ModeForBitrate(param.bitrate);
    if (mode < 0)
        return false;
    m_nMode = static_cast<int16_t>(mode);
    m_nDtx = 0;
    m_pState = E_IF_init();
    return m_pState != nullptr;
}

bool CAMRWBEncoder::Encode(AudioCodecFrame* frame)
{
    if (!frame || !m_pState || !frame->input || !frame->output || frame->inputLength < kFrameBytes)
        return false;
    // Mode 2 gives header 2 * 8 + 4 = 20 and so 33 bytes. A short output buffer is refused here,
    // before the encoder has taken in the speech.
    const size_t size = AmrWbStorageFrameSize(AmrWbHeader(m_nMode));
    if (frame->outputCapacity < size)
        return false;
    // The input need not be aligned for 16-bit access.
    int16_t speech[kFrameSamples];
    std::memcpy(speech, frame->input, kFrameBytes);
    unsigned char out[kMaxFrame];
    const int written = E_IF_encode(m_pState, m_nMode, speech, out, m_nDtx);
    if (written <= 0 || static_cast<uint32_t>(written) > frame->outputCapacity)
        return false;
    std::memcpy(frame->output, out, static_cast<size_t>(written));
    frame->inputUsed = kFrameBytes;
    frame->outputLength = written;
    return true;
}

void CAMRWBEncoder::Uninit()
{
    if (m_pState)
        E_IF_exit(m_pState);
    m_pState = nullptr;
}

bool CAMRWBDecoder::Init(const AudioCodecParam&)
{
    Uninit();
    m_pState = D_IF_init();
    return m_pState != nullptr;
}

bool CAMRWBDecoder::Decode(AudioCodecFrame* frame, int badFrame)
{
    if (!frame || !m_pState || !frame->input || !frame->output || frame->outputCapacity < kFrameBytes)
        return false;
    if (frame->inputLength == 0)
        return false;
    // Header 0x44 is type 8 and needs 61 bytes, which fits the 128-byte copy; types 14 and 15 need
    // the header alone and still give 640 bytes.
    const size_t need = AmrWbStorageFrameSize(frame->input[0]);
    if (need == 0 || frame->inputLength < need)
        return false;
    // The decoder reads only the announced size; a private copy keeps alignment and bounds.
    unsigned char bits[kMaxFrame] = {};
    std::memcpy(bits, frame->input, need);
    int16_t synth[kFrameSamples];
    D_IF_decode(m_pState, bits, synth, badFrame);
    std::memcpy(frame->output, synth, kFrameBytes);
    // Bytes after the announced frame count as used too, so only the first frame of a longer
    // buffer is decoded.
    frame->inputUsed = frame->inputLength;
    frame->outputLength = static_cast<int32_t>(kFrameBytes);
    return true;
}

void CAMRWBDecoder::Uninit()
{
    if (m_pState)
        D_IF_exit(m_pState);
    // Null makes a second Uninit, such as the destructor's, do nothing.
    m_pState = nullptr;
}

} // namespace audio_filter
