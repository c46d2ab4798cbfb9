/*
 * Queues encoded packets as they are written and turns them into PCM, one packet per read. Write
 * notes the energy in the header and enqueues the packet whole, so DecodeNext parses the header
 * again when it takes the packet out. DecodeNext then moves the play clock, tracks gaps, sheds
 * backlog and works out the frame size before DecodeFrames decodes and, where needed, converts
 * each frame. The decoder outlives the packet, so m_pDecoder, m_nCodecId and m_nFrameSize have to
 * change together.
 */
#include "waudiofilter/mixing/EncodedAudioSource.h"

#include "avcommon/AVTransHeader.h"
#include "log/Log.h"

#include <algorithm>
#include <cstring>

namespace audio_filter {

namespace {

// Indexed by a two-bit field, so no header value can reach past the table.
constexpr uint32_t kRates[4] = {8000, 16000, 44100, 48000};

// Header bits 4-5: nonzero when the energy field is present.
uint32_t EnergyMode(const avcommon::AudioFrameHeader& header) { return header.encoderFields & 0x3; }
// The fields are packed from the lowest bit up: encoderFields 1625 gives energy mode 1, rate index
// 2 (44100), two channels and energy 50.
uint32_t RateOf(const avcommon::AudioFrameHeader& header) { return kRates[(header.encoderFields >> 2) & 0x3]; }
uint16_t ChannelsOf(const avcommon::AudioFrameHeader& header) { return (header.encoderFields >> 4) & 1 ? 2 : 1; }
int32_t EnergyOf(const avcommon::AudioFrameHeader& header) { return (header.encoderFields >> 5) & 0x7F; }

} // namespace

EncodedAudioSource::EncodedAudioSource(uint32_t sourceId) : AudioSource(sourceId) {}

EncodedAudioSource::~EncodedAudioSource()
{
    // A virtual call made by the base destructor would no longer reach this class, so the decoder
    // has to be released from here.
    Uninit();
}

uint32_t EncodedAudioSource::ElementDurationMs(Element* element)
{
    // The comparison is signed, so a negative length counts as too short instead of turning into a
    // huge unsigned one.
    if (element->data.GetDataLen() < static_cast<int32_t>(avcommon::kFullAudioHeaderSize))
        return 0;
    return avcommon::DurationMsFromIndex(avcommon::AudioFrameHeader::Read(element->data.GetBuffer()).durationIndex);
}

std::optional<uint32_t> EncodedAudioSource::ElementStamp(Element* element)
{
    if (element->data.GetDataLen() < static_cast<int32_t>(avcommon::kFullAudioHeaderSize))
        return std::nullopt;
    return avcommon::AudioFrameHeader::Read(element->data.GetBuffer()).timestamp;
}

int32_t EncodedAudioSource::GetEnergy()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // The mode is that of the last packet written, so the answer can switch between the header's
    // energy and the base class's measurement during a stream.
    if (m_nHeaderEnergyMode != 0)
        return m_nMeanHeaderEnergy;
    return AudioSource::GetEnergy();
}

bool EncodedAudioSource::Write(const void* data, uint32_t length)
{
    if (!data || length < kMinPacket || !m_pAllocator)
        return false;
    const auto header = avcommon::AudioFrameHeader::Read(static_cast<const uint8_t*>(data));
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_nHeaderEnergyMode = EnergyMode(header);
        if (m_nHeaderEnergyMode != 0)
        {
            m_headerEnergies[m_nHeaderEnergies++] = EnergyOf(header);
            if (m_nHeaderEnergies == 2)
            {
                // The mean moves once per pair of packets: 30 and 41 give 35, and a lone third
                // value waits for its partner. Resetting the count keeps the index inside the
                // two-element array.
                m_nMeanHeaderEnergy = (m_headerEnergies[0] + m_headerEnergies[1]) / 2;
                m_nHeaderEnergies = 0;
            }
        }
    }
    // Backlog is shed before the new packet is enqueued, so the newest packet is not exposed to
    // this reduction.
    const uint32_t buffered = GetBufferedMs();
    if (buffered >= kMaxDelayMs)
    {
        KES_LOGT("EncodedAudioSource Buffer Overflow,BufferDelay = %d,MaxDelay = %d.\n", static_cast<int>(buffered),
                 static_cast<int>(kMaxDelayMs));
        ReduceBuffer(2);
    }
    return Enqueue(data, length, avcommon::DurationMsFromIndex(header.durationIndex), true);
}

void EncodedAudioSource::ReduceBuffer(int mode)
{
    KES_LOGT("EncodedAudioSource ReduceBuffer currentDelay:%d \n", static_cast<int>(GetBufferedMs()));
    Shed(mode);
}

bool EncodedAudioSource::ProduceNext(uint8_t* out, uint32_t capacity, uint32_t* length)
{
    return DecodeNext(out, capacity, length);
}

void EncodedAudioSource::TrackGap(uint32_t timestamp, uint32_t durationMs)
{
    // The unsigned difference stays right when the timestamp wraps. After a 20 ms packet a step of
    // 60 is still continuous and 61 is a gap. A previous timestamp of 0 means there is nothing to
    // compare with yet.
    if (m_nPrevTimestamp != 0 && timestamp - m_nPrevTimestamp > durationMs + kGapMarginMs)
    {
        m_bGap = true;
        StartInterruption();
    }
    else if (m_bGap)
    {
        m_bGap = false;
        // The interruption may also stem from an underrun, so the end of a gap closes it only when
        // no underrun is in progress. InterruptionMayEnd applies the gap side of the same rule.
        if (!IsUnderrun())
            EndInterruption();
    }
    m_nPrevTimestamp = timestamp;
}

bool EncodedAudioSource::DecodeNext(uint8_t* out, uint32_t capacity, uint32_t* length)
{
    *length = 0;
    // Tested before an element is taken, so a buffer that is too small leaves the packet queued.
    // The size is 0 while there is no decoder, which lets the first packet through.
    if (!m_pAllocator || capacity < m_nDecodedFrameBytes)
        return false;
    Element* element = TakeOldest();
    if (!element)
        return false;
    // Points into the element's own buffer, so the element may be freed only after the last use of
    // packet or payload.
    const uint8_t* packet = element->data.GetBuffer();
    const uint32_t packetBytes = static_cast<uint32_t>(element->data.GetDataLen());
    if (packetBytes < avcommon::kFullAudioHeaderSize)
    {
        FreeElement(element);
        return false;
    }
    const auto header = avcommon::AudioFrameHeader::Read(packet);
    const uint32_t durationMs = avcommon::DurationMsFromIndex(header.durationIndex);
    // The clock and the gap state advance before the payload is examined, so a packet discarded
    // further down still counts as having arrived.
    if (m_pClock)
        m_pClock->SetPlayTime(header.timestamp);
    TrackGap(header.timestamp, durationMs);
    if (m_jitter.NeedReduce(GetBufferedMs()))
        ReduceBuffer(0);

    // The further header bytes may claim the whole packet: nothing is left to decode then.
    const uint32_t skip = avcommon::kFullAudioHeaderSize + header.extCount;
    if (packetBytes <= skip)
    {
        FreeElement(element);
        return false;
    }
    const uint8_t* payload = packet + skip;
    const uint32_t payloadBytes = packetBytes - skip;
    uint32_t frameSize = payloadBytes;
    // The codec works on 20 ms frames: 180 payload bytes in a 60 ms packet make three frames of
    // 60. Other durations, apart from 10, are taken as a single frame.
    if (durationMs == 40 || durationMs == 60)
        frameSize = payloadBytes / (durationMs / 20);
    else if (durationMs == 10)
        frameSize = payloadBytes * 2; // never divides evenly: such packets are discarded
    // A 40 or 60 ms packet with fewer bytes than frames has no frame to divide by.
    if (frameSize == 0)
    {
        FreeElement(element);
        return false;
    }
    if (!m_pDecoder || header.codec != m_nCodecId || frameSize != m_nFrameSize)
    {
        DestroyDecoder();
        if (!CreateAudioACM(header.codec, RateOf(header), 16, ChannelsOf(header), 20, frameSize))
        {
            FreeElement(element);
            KES_LOGT("ERR:create audio decoder[%d] fail!\n", header.codec);
            return false;
        }
    }
    // The division above rounds down, and this finds the remainder: 121 bytes in a 40 ms packet
    // give a frame size of 60 with 1 byte left over.
    if (payloadBytes % frameSize != 0)
    {
        FreeElement(element);
        return false;
    }
    const uint32_t produced = DecodeFrames(payload, payloadBytes, out, capacity);
    FreeElement(element);
    m_stats.Add(m_nCodecId, EnergyOf(header), produced);
    *length = produced;
    return produced > 0;
}

uint32_t EncodedAudioSource::DecodeFrames(const uint8_t* payload, uint32_t payloadBytes, uint8_t* out,
                                          uint32_t capacity)
{
    uint32_t produced = 0;
    // Ends only because m_nFrameSize is nonzero, which DecodeNext ensures before calling.
    for (uint32_t off = 0; off + m_nFrameSize <= payloadBytes; off += m_nFrameSize)
    {
        if (produced >= capacity)
        {
            KES_LOGT("ERR:decoded frame size too big, produced %d of %d.\n", static_cast<int>(produced),
                     static_cast<int>(capacity));
            break;
        }
        AudioCodecFrame frame{};
        frame.input = payload + off;
        frame.inputLength = m_nFrameSize;
        frame.output = out + produced;
        frame.outputCapacity = capacity - produced;
        // A frame that fails adds no output and the loop goes on, so one bad frame does not cost
        // the rest of the packet. The negative length must be caught here, before the cast to
        // unsigned below.
        if (!AudioDec_Decode(m_pDecoder, &frame, 0) || frame.outputLength < 0)
        {
            KES_LOGT("Decode audio data failed,codeid = %d,inlen = %d,outsize = %d.\n", m_nCodecId,
                     static_cast<int>(m_nFrameSize), static_cast<int>(capacity - produced));
            continue;
        }
        const uint32_t decoded = std::min(static_cast<uint32_t>(frame.outputLength), capacity - produced);
        if (m_trans.IsInited())
        {
            m_trans.Write(out + produced, decoded);
            // Conversion can enlarge a frame: 20 ms of 8000 Hz mono is 320 bytes, but 3840 at
            // 48000 Hz stereo. The copy is therefore cut to the space left.
            const uint32_t converted = std::min(m_trans.GetBufferLength(), capacity - produced);
            std::memcpy(out + produced, m_trans.GetBuffer(), converted);
            m_trans.Clear();
            produced += converted;
        }
        else
        {
            produced += decoded;
        }
    }
    return produced;
}

bool EncodedAudioSource::CreateAudioACM(uint8_t codecId, uint32_t rate, uint16_t bits, uint16_t channels,
                                        uint32_t durationMs, uint32_t frameSize)
{
    KES_LOGT("EncodedAudioSource CreateAudioACM codecid:%d, sample:%d, bitspersample:%d, channels:%d, duration:%d \n",
             codecId, static_cast<int>(rate), bits, channels, static_cast<int>(durationMs));
    m_nPcmLength = 0;
    // Derives the bit rate from the frame size: 60 bytes per 20 ms are 3000 bytes, or 24000 bits,
    // a second. The 64-bit arithmetic and the clamp keep it within int32_t.
    const uint64_t bitrate = uint64_t{frameSize} * 1000 / durationMs * 8;
    m_pDecoder = AudioDec_Create(codecId, static_cast<int32_t>(std::min<uint64_t>(bitrate, INT32_MAX)),
                                 static_cast<int32_t>(rate), bits, channels);
    if (!m_pDecoder)
    {
        m_nCodecId = 255;
        m_nFrameSize = 0;
        m_nDecodedFrameBytes = 0;
        return false;
    }
    m_nCodecId = codecId;
    m_nFrameSize = frameSize;
    // PCM size of one frame before conversion: 16 bits at 48000 Hz with 2 channels for 20 ms come
    // to 3840 bytes.
    m_nDecodedFrameBytes = bits * rate * channels / 8 * durationMs / 1000;
    m_trans.Uninit();
    // A decoder that already matches the output format needs no converter: one left from an
    // earlier decoder would convert audio that is already right.
    if (rate != m_outFormat.nSamplesPerSec || channels != m_outFormat.nChannels)
    {
        WaveFormatEx decoded{};
        InitPcmWaveFormat(&decoded, rate, channels);
        m_trans.Init(decoded, m_outFormat);
    }
    return true;
}

void EncodedAudioSource::DestroyDecoder()
{
    AudioDec_Destroy(m_pDecoder);
    m_pDecoder = nullptr;
}

void EncodedAudioSource::Uninit()
{
    WBASELIB::WAutoLock guard(&m_lock);
    DestroyDecoder();
    m_nCodecId = 255;
    m_nFrameSize = 0;
    m_nDecodedFrameBytes = 0;
    // Zero makes TrackGap accept the next packet whatever its timestamp, so a restarted stream
    // does not begin with a gap.
    m_nPrevTimestamp = 0;
    m_bGap = false;
    AudioSource::Uninit();
}

} // namespace audio_filter
