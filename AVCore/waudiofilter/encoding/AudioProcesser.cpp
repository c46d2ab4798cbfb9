/*
 * Turns captured PCM into packets of a header followed by one or more encoded frames. Encode
 * pushes input through the format converter, takes whole frames from its buffer, drops them if the
 * detector finds them all silent, and otherwise writes header and payload into the caller's
 * buffer. Init sets the input format and the first codec settings; SetBitrate may later replace
 * codec, encode format, converter and encoder together. These depend on m_encFormat, m_nBitrate
 * and the frame sizes derived from them, which m_lock guards.
 */
#include "waudiofilter/encoding/AudioProcesser.h"

#include "avcommon/AVTransHeader.h"
#include "framework/IConfigCenter.h"
#include "log/Log.h"
#include "wbase/WClock.h"

#include <cstring>

namespace audio_filter {

namespace {

bool IsCaptureFormat(const WaveFormatEx& format)
{
    return (format.nChannels == 1 || format.nChannels == 2) &&
           (format.nSamplesPerSec == 16000 || format.nSamplesPerSec == 48000);
}

// Two-bit code for the packet header; 16000 has no case of its own and falls to the default.
uint8_t RateCode(uint32_t rate)
{
    switch (rate)
    {
    case 8000:
        return 0;
    case 44100:
        return 2;
    case 48000:
        return 3;
    default:
        return 1;
    }
}

// The AMR-WB rates give 18, 33, 47 and 61 bytes: their frames with the header byte.
uint32_t EncodedBytesPerFrame(uint32_t bitrate, uint32_t frameMs)
{
    // At 20 ms, 24000 bit/s gives 480000, a multiple of 8000, so 60 bytes; 23850 gives 477000, so
    // 59 + 2 = 61, one for the partial byte and one for the header byte.
    const uint64_t p = uint64_t{bitrate} * frameMs;
    return static_cast<uint32_t>(p % 8000 == 0 ? p / 8000 : p / 8000 + 2);
}

} // namespace

CAudioProcesser::CAudioProcesser(IConfigCenter* config) : m_pEnergy(std::make_unique<CEnergyFilter>())
{
    m_pEnergy->Start();
    if (config)
    {
        m_pConfig = config;
        m_pConfig->AddRef();
        bool header = false;
        // Stereo and 48 kHz are read only when the header switch is on, since the table rows that
        // need them need the header too.
        if (m_pConfig->GetBool("avcore.trans.audioheader.v1", &header) && header)
        {
            m_flags.header = true;
            bool value = false;
            if (m_pConfig->GetBool("avcore.audio.channel.stereo", &value))
                m_flags.stereo = value;
            value = false;
            if (m_pConfig->GetBool("avcore.audio.sample.48k", &value))
                m_flags.rate48k = value;
        }
    }
    InitPcmWaveFormat(&m_inFormat, 16000, 1);
    InitPcmWaveFormat(&m_encFormat, 16000, 1);
    KES_LOGT("INF:Create CAudioProcesser UseOpus[%d] UseStereo[%d] Use48K[%d].\n", m_flags.header ? 1 : 0,
             m_flags.stereo ? 1 : 0, m_flags.rate48k ? 1 : 0);
}

CAudioProcesser::~CAudioProcesser()
{
    Uninit();
    if (m_pConfig)
        m_pConfig->Release();
}

bool CAudioProcesser::Init(bool autoSelect, const AudioProcesserParam* param)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (!param)
        return false;
    m_nCodecId = param->codecId;
    m_inFormat = param->inFormat;
    m_encFormat = param->encFormat;
    m_bAutoSelect = autoSelect;
    if (!IsCaptureFormat(m_inFormat) || m_inFormat.wBitsPerSample != 16)
        return false;
    if (autoSelect)
    {
        CodecChoice choice{};
        // Starts as if 24000 had been requested: with no flags that picks AMR-WB at 23850, with
        // all three Opus stereo at 48 kHz.
        if (!SelectCodecByBitrate(24000, m_flags, &choice))
            return false;
        m_nCodecId = choice.codecId;
        m_nBitrate = choice.bitrate;
        InitPcmWaveFormat(&m_encFormat, choice.sampleRate, choice.channels);
    }
    else
    {
        if (!IsCaptureFormat(m_encFormat) || m_encFormat.wBitsPerSample != 16)
            return false;
        if ((m_nCodecId == AUDIO_CODEC_G7221 || m_nCodecId == AUDIO_CODEC_AMRWB) &&
            (m_encFormat.nChannels != 1 || m_encFormat.nSamplesPerSec != 16000))
            return false;
        if (!SetDefaultBitrate())
            return false;
    }
    m_nInFrameBytes = WaveFormatBytesForMs(m_inFormat, m_nFrameMs);
    // Needs m_encFormat and m_nBitrate, which both branches have set by now.
    UpdateFrameSizes();
    m_trans.Init(m_inFormat, m_encFormat); // a failed converter yields no packets later
    if (m_nCodecId == AUDIO_CODEC_PCM)
        return true;
    return CreateEncoder();
}

void CAudioProcesser::UpdateFrameSizes()
{
    m_nEncFrameBytes = WaveFormatBytesForMs(m_encFormat, m_nFrameMs);
    m_nEncodedFrameBytes = EncodedBytesPerFrame(m_nBitrate, m_nFrameMs);
}

bool CAudioProcesser::CreateEncoder()
{
    m_pEncoder = AudioEnc_Create(m_nCodecId, static_cast<int32_t>(m_nBitrate),
                                 static_cast<int32_t>(m_encFormat.nSamplesPerSec), m_encFormat.wBitsPerSample,
                                 m_encFormat.nChannels);
    if (!m_pEncoder)
    {
        KES_LOGT("ERR:AudioEnc_Create failed,codecid = %d.\n", m_nCodecId);
        return false;
    }
    return true;
}

void CAudioProcesser::DestroyEncoder()
{
    // The pointer may be null here, as with PCM. Clearing it afterwards keeps a later call from
    // destroying the same encoder twice.
    AudioEnc_Destroy(m_pEncoder);
    m_pEncoder = nullptr;
}

bool CAudioProcesser::SetDefaultBitrate()
{
    const bool stereo = m_encFormat.nChannels == 2;
    const bool rate48k = m_encFormat.nSamplesPerSec == 48000;
    switch (m_nCodecId)
    {
    case AUDIO_CODEC_PCM:
        // Bits rather than bytes per second, so EncodedBytesPerFrame returns the raw frame size:
        // 16 kHz mono is 256000, and 20 ms of it 640 bytes.
        m_nBitrate = 8 * m_encFormat.nAvgBytesPerSec;
        m_nFramesPerPacket = m_nBitrate <= 64000 ? 2 : 1;
        return true;
    case AUDIO_CODEC_OPUS:
        if (m_encFormat.nChannels != 1 && m_encFormat.nChannels != 2)
            return false;
        if (m_encFormat.nSamplesPerSec != 16000 && m_encFormat.nSamplesPerSec != 48000)
            return false;
        m_nBitrate = stereo ? (rate48k ? 64000 : 32000) : (rate48k ? 32000 : 24000);
        break;
    case AUDIO_CODEC_G7221:
        m_nBitrate = 32000;
        break;
    case AUDIO_CODEC_AMRWB:
        m_nBitrate = 23850;
        break;
    default:
        return false;
    }
    m_nFramesPerPacket = 2;
    return true;
}

bool CAudioProcesser::SetBitrate(int64_t requested)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_nCodecId == AUDIO_CODEC_PCM)
        return false;
    // Worked out on copies, so a refused request leaves the running setup untouched.
    WaveFormatEx format = m_encFormat;
    uint8_t codecId = m_nCodecId;
    uint32_t bitrate = 0;
    if (m_bAutoSelect)
    {
        CodecChoice choice{};
        if (!SelectCodecByBitrate(requested, m_flags, &choice))
            return false;
        codecId = choice.codecId;
        bitrate = choice.bitrate;
        InitPcmWaveFormat(&format, choice.sampleRate, choice.channels);
    }
    else if (!SnapBitrate(requested, codecId, format.nChannels, format.nSamplesPerSec, &bitrate))
    {
        return false;
    }
    // With nothing to change, the encoder keeps its state and the buffered PCM survives.
    if (bitrate == m_nBitrate && codecId == m_nCodecId && format.nChannels == m_encFormat.nChannels &&
        format.nSamplesPerSec == m_encFormat.nSamplesPerSec)
        return true;

    m_encFormat = format;
    m_nCodecId = codecId;
    m_nBitrate = bitrate;
    m_trans.Uninit(); // buffered PCM of the old format is dropped
    DestroyEncoder();
    UpdateFrameSizes();
    // Two frames share a packet up to 64000 bit/s; above that each packet carries one.
    m_nFramesPerPacket = m_nBitrate <= 64000 ? 2 : 1;
    m_trans.Init(m_inFormat, m_encFormat);
    // Without an encoder no packet is produced until the next change.
    if (m_nCodecId != AUDIO_CODEC_PCM)
        CreateEncoder();
    return true;
}

void CAudioProcesser::EnableVAD(bool on)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_bVad = on;
    // The detector is sized from the encode format in force at creation; enabling again while one
    // exists keeps it.
    if (on && !m_pDetector)
    {
        m_pDetector = std::make_unique<CSilenceDetectionWebRTC>();
        m_pDetector->Init(static_cast<int32_t>(m_nEncFrameBytes / 2), static_cast<int32_t>(m_encFormat.nSamplesPerSec));
    }
    else if (!on && m_pDetector)
    {
        m_pDetector->Uninit();
        m_pDetector.reset();
    }
    KES_LOGT("Enable VAD %d.\n", on ? 1 : 0);
}

bool CAudioProcesser::IsSilence(const uint8_t* frame, uint32_t bytes)
{
    if (!m_bVad || !m_pDetector)
        return false;
    return m_pDetector->IsSilence(reinterpret_cast<const int16_t*>(frame), bytes / 2);
}

void CAudioProcesser::RecordEnergy(int32_t energy)
{
    // m_nEnergies is 0 or 1 on entry, which keeps the index inside the pair. The mean changes only
    // with every second packet: 30 and 41 give 35.
    m_energies[m_nEnergies++] = energy;
    if (m_nEnergies == 2)
    {
        m_nMeanEnergy = (m_energies[0] + m_energies[1]) / 2;
        m_nEnergies = 0;
    }
}

// False means no packet, whether because too little PCM is buffered, all of it was silent or
// something failed. Null or empty input still tries to build a packet from what earlier calls
// left.
bool CAudioProcesser::Encode(AudioCodecFrame* frame)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (!frame)
        return false;
    frame->inputUsed = frame->inputLength;
    frame->outputLength = 0;
    if (frame->input && frame->inputLength > 0)
        m_trans.Write(frame->input, frame->inputLength);
    const uint32_t buffered = m_trans.GetBufferLength();
    const uint32_t frameBytes = m_nEncFrameBytes;
    if (frameBytes == 0)
        return false;
    uint32_t count = buffered / frameBytes;
    if (m_nCodecId != AUDIO_CODEC_PCM)
    {
        // With 640-byte frames and two per packet, 1300 buffered bytes give one packet and leave
        // 20. Returning here consumes nothing. PCM instead takes every whole frame at once.
        if (count < m_nFramesPerPacket)
            return false;
        count = m_nFramesPerPacket;
    }
    if (count == 0)
        return false;

    // From here on the frames are used up, whether a packet comes out or not.
    struct ConsumeAtEnd
    {
        // Consume runs in the destructor, on every return below, so a failed packet is not tried
        // again. It also comes after the last use of pcm, which points into the same buffer.
        AudioWaveFormatTrans& trans;
        uint32_t bytes;
        ~ConsumeAtEnd() { trans.Consume(bytes); }
    } consume{m_trans, count * frameBytes};

    const uint32_t encodedBytes = m_nEncodedFrameBytes;
    if (!frame->output || frame->outputCapacity < uint64_t{count} * encodedBytes + kHeaderSize)
        return false;
    const uint8_t* pcm = m_trans.GetBuffer();
    bool allSilent = true;
    for (uint32_t i = 0; i < count; ++i) // every frame feeds the detector
        allSilent = IsSilence(pcm + i * frameBytes, frameBytes) && allSilent;
    if (allSilent)
        return false;

    const int32_t energy = m_pEnergy ? m_pEnergy->Compute(pcm, count * frameBytes) : 0;
    avcommon::AudioFrameHeader header;
    header.codec = m_nCodecId;
    // Bit 0 is set, bits 2-3 hold the rate code, bit 4 stereo, bits 5-11 the low seven bits of the
    // energy. 48 kHz stereo with energy 10 gives 1 + 12 + 16 + 320 = 349.
    header.encoderFields = static_cast<uint16_t>(1 | RateCode(m_encFormat.nSamplesPerSec) << 2 |
                                                 (m_encFormat.nChannels == 2 ? 1 : 0) << 4 | (energy & 0x7F) << 5);
    // Counts back by the packet's duration, so the stamp marks its first frame rather than the
    // moment of encoding.
    header.timestamp = WBASELIB::GetTickCount() - count * m_nFrameMs;
    header.durationIndex = avcommon::DurationIndexFromMs(count * m_nFrameMs);
    header.extCount = 0;
    header.Write(frame->output);
    RecordEnergy(energy);

    if (m_nCodecId == AUDIO_CODEC_PCM)
    {
        // Copies frameBytes per frame while the room check used encodedBytes; for PCM the two are
        // equal because of the bitrate set in SetDefaultBitrate.
        std::memcpy(frame->output + kHeaderSize, pcm, count * frameBytes);
    }
    else
    {
        // The header is already in the buffer, but outputLength is still 0, so the caller sees no
        // packet.
        if (!m_pEncoder)
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            AudioCodecFrame codec{};
            codec.input = pcm + i * frameBytes;
            codec.inputLength = frameBytes;
            codec.output = frame->output + kHeaderSize + i * encodedBytes;
            codec.outputCapacity = encodedBytes;
            if (!AudioEnc_Encode(m_pEncoder, &codec))
            {
                KES_LOGT("Encode audio failed,codecid = %d,inlen = %d,outsize = %d.\n", m_nCodecId,
                         static_cast<int>(frameBytes), static_cast<int>(encodedBytes));
                return false;
            }
            if (codec.outputLength != static_cast<int32_t>(encodedBytes))
                return false;
        }
    }
    frame->outputLength = static_cast<int32_t>(count * encodedBytes + kHeaderSize);
    m_stats.Add(m_nCodecId, energy, static_cast<uint32_t>(frame->outputLength));
    return true;
}

bool CAudioProcesser::SetParam(uint32_t id, const void* value, uint32_t size)
{
    if (!value || size != 4)
        return false;
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    switch (id)
    {
    case AUDIO_PROC_PARAM_VAD:
        // Only the low byte counts: 256 switches detection off. The lock is taken inside EnableVAD
        // and SetBitrate, not here.
        EnableVAD((v & 0xFF) != 0);
        return true;
    case AUDIO_PROC_PARAM_4105:
        return true;
    case AUDIO_PROC_PARAM_BITRATE:
        return SetBitrate(v);
    default:
        return false;
    }
}

bool CAudioProcesser::GetParam(uint32_t id, void* value, uint32_t size)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (!value || size != 4)
        return false;
    int32_t v = 0;
    switch (id)
    {
    case AUDIO_PROC_PARAM_VAD:
        v = m_bVad ? 1 : 0;
        break;
    case AUDIO_PROC_PARAM_CODEC:
        v = m_nCodecId;
        break;
    case AUDIO_PROC_PARAM_4104:
        v = 1;
        break;
    case AUDIO_PROC_PARAM_SAMPLE_RATE:
        v = static_cast<int32_t>(m_encFormat.nSamplesPerSec);
        break;
    case AUDIO_PROC_PARAM_CHANNELS:
        v = m_encFormat.nChannels;
        break;
    case AUDIO_PROC_PARAM_BITRATE:
        v = static_cast<int32_t>(m_nBitrate);
        break;
    default:
        return false;
    }
    std::memcpy(value, &v, sizeof v);
    return true;
}

int32_t CAudioProcesser::GetEnergy()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Mean of the last complete pair of packets, including any that failed in the encoder, since
    // energy is recorded before encoding.
    return m_nMeanEnergy;
}

uint32_t CAudioProcesser::GetFrameSize()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Measured in the input format, so bitrate changes do not affect it.
    return m_nInFrameBytes;
}

void CAudioProcesser::Uninit()
{
    WBASELIB::WAutoLock guard(&m_lock);
    DestroyEncoder();
    // EnableVAD takes m_lock again on this thread, so the lock has to be re-entrant.
    EnableVAD(false);
    m_pEnergy.reset();
}

} // namespace audio_filter
