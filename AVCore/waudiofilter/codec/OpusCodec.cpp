/*
 * Wraps one libopus encoder or decoder state per object, moving 16-bit interleaved PCM and packets
 * through the caller's AudioCodecFrame. Init must succeed before Encode or Decode can produce
 * data, and Uninit releases the state, so an object can be initialised again with other
 * parameters. The channel count kept by Init converts between the byte lengths in the frame and
 * libopus' samples per channel. The encoder reports codec errors through the output length, the
 * decoder through its return value.
 */
#include "waudiofilter/codec/OpusCodec.h"

#include "log/Log.h"

#include <opus/opus.h>

#include <climits>

namespace audio_filter {

namespace {
// Libopus takes the capacity as an int.
int32_t ClampToInt(uint32_t n) { return n > INT_MAX ? INT_MAX : static_cast<int32_t>(n); }
} // namespace

bool COpusFixedEncoder::Init(const AudioCodecParam& param)
{
    // Drops any earlier encoder first, so a repeated Init leaks nothing and a failed one leaves no
    // encoder behind.
    Uninit();
    m_nBitrate = param.bitrate;
    m_nChannels = param.channels;
    const int application = param.bitrate > 24000 ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP;
    int error = OPUS_OK;
    m_pEncoder = opus_encoder_create(param.sampleRate, param.channels, application, &error);
    if (error != OPUS_OK || !m_pEncoder)
    {
        KES_LOGT("Opus Create failed. \n");
        if (m_pEncoder)
            Uninit();
        return false;
    }
    error = opus_encoder_ctl(m_pEncoder, OPUS_SET_BITRATE(m_nBitrate));
    if (error != OPUS_OK)
    {
        KES_LOGT("Failed to set bitrate: %s\n", opus_strerror(error));
        KES_LOGT("Init Opus failed. \n");
        Uninit();
        return false;
    }
    // Constant bitrate at full band; the frame duration follows each call's input length. The
    // results of these settings are not checked: each is valid for every encoder.
    opus_encoder_ctl(m_pEncoder, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    // With VBR off, packet size follows from bitrate and duration: 32000 bit/s over 20 ms gives 80
    // bytes. The constraint below has no effect while VBR is off.
    opus_encoder_ctl(m_pEncoder, OPUS_SET_VBR(0));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_VBR_CONSTRAINT(1));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_COMPLEXITY(10));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_INBAND_FEC(0));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_FORCE_CHANNELS(OPUS_AUTO));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_DTX(0));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_PACKET_LOSS_PERC(0));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_LSB_DEPTH(16));
    opus_encoder_ctl(m_pEncoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_ARG));
    return true;
}

bool COpusFixedEncoder::Encode(AudioCodecFrame* frame)
{
    if (!frame)
        return false;
    if (!m_pEncoder || !frame->input || !frame->output || m_nChannels <= 0)
    {
        frame->outputLength = OPUS_BAD_ARG;
        return true;
    }
    // Samples per channel: 1920 stereo bytes are 960 samples, so 480 per channel, or 10 ms at 48
    // kHz. Libopus accepts only its fixed frame durations and returns an error for other lengths.
    const int frameSize = static_cast<int>(frame->inputLength / 2) / m_nChannels;
    frame->outputLength = opus_encode(m_pEncoder, reinterpret_cast<const opus_int16*>(frame->input),
                                      frameSize, frame->output, ClampToInt(frame->outputCapacity));
    // Counts only whole sample frames, so 1923 stereo bytes report 1920 used; a failed encode
    // reports none.
    frame->inputUsed = frame->outputLength >= 0 ? static_cast<uint32_t>(frameSize * m_nChannels * 2) : 0;
    return true;
}

void COpusFixedEncoder::Uninit()
{
    if (m_pEncoder)
        opus_encoder_destroy(m_pEncoder);
    // Cleared so that a second Uninit, such as the destructor's, does not destroy the state again.
    m_pEncoder = nullptr;
}

int COpusFixedEncoder::GetApplication() const
{
    opus_int32 application = 0;
    if (m_pEncoder)
        opus_encoder_ctl(m_pEncoder, OPUS_GET_APPLICATION(&application));
    return application;
}

bool COpusFixedDecoder::Init(const AudioCodecParam& param)
{
    Uninit();
    m_nChannels = param.channels;
    int error = OPUS_OK;
    m_pDecoder = opus_decoder_create(param.sampleRate, param.channels, &error);
    if (error != OPUS_OK || !m_pDecoder)
    {
        Uninit();
        return false;
    }
    return true;
}

bool COpusFixedDecoder::Decode(AudioCodecFrame* frame, int)
{
    if (!frame || !m_pDecoder || !frame->output || m_nChannels <= 0)
        return false;
    // Room per channel: 3840 bytes in stereo hold 960 samples. For a lost packet libopus takes
    // this as the duration to conceal, so the capacity then decides how much audio comes out.
    const int maxSamples = static_cast<int>(frame->outputCapacity / (static_cast<uint32_t>(m_nChannels) * 2));
    const unsigned char* data = frame->inputLength > 0 ? frame->input : nullptr;
    const int n = opus_decode(m_pDecoder, data, data ? ClampToInt(frame->inputLength) : 0,
                              reinterpret_cast<opus_int16*>(frame->output), maxSamples, 0);
    // The count is per channel, so it is multiplied by the channels before the comparison with the
    // capacity in 16-bit samples.
    if (n < 0 || static_cast<uint32_t>(n) * m_nChannels > frame->outputCapacity / 2)
        return false;
    frame->inputUsed = frame->inputLength;
    frame->outputLength = n * m_nChannels * 2;
    return true;
}

void COpusFixedDecoder::Uninit()
{
    if (m_pDecoder)
        opus_decoder_destroy(m_pDecoder);
    m_pDecoder = nullptr;
}

} // namespace audio_filter
