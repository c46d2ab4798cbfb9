// The play-out source of an encoded stream: packets behind the transport audio header,
// decoded with the codec the header names. The header also carries the sender's energy of
// each packet and its timestamp, which drives the play clock and tells gaps in the stream.
//
// Packets are outside input: a packet whose further header bytes leave no payload, or whose
// payload does not split into whole frames (none at all counts as not whole), is discarded.
#pragma once

#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/mixing/AudioSource.h"

#include <cstdint>

namespace audio_filter {

class EncodedAudioSource : public AudioSource
{
public:
    static constexpr uint32_t kMinPacket = 7; // the header and one payload byte
    static constexpr uint32_t kGapMarginMs = 40;

    explicit EncodedAudioSource(uint32_t sourceId);
    ~EncodedAudioSource() override;

    int32_t GetEnergy() override;
    bool Write(const void* data, uint32_t length) override;
    void Uninit() override;

protected:
    bool ProduceNext(uint8_t* out, uint32_t capacity, uint32_t* length) override;
    uint32_t ElementDurationMs(Element* element) override;
    std::optional<uint32_t> ElementStamp(Element* element) override;
    bool InterruptionMayEnd() override { return !m_bGap; }
    bool MetersReads() override { return m_nHeaderEnergyMode == 0; }

private:
    bool DecodeNext(uint8_t* out, uint32_t capacity, uint32_t* length);
    bool CreateAudioACM(uint8_t codecId, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t durationMs,
                        uint32_t frameSize);
    void DestroyDecoder();
    void ReduceBuffer(int mode);
    void TrackGap(uint32_t timestamp, uint32_t durationMs);
    // Decodes the frames of one payload into out; the bytes produced.
    uint32_t DecodeFrames(const uint8_t* payload, uint32_t payloadBytes, uint8_t* out, uint32_t capacity);

    uint8_t m_nCodecId = 255;
    IAudioDecoder* m_pDecoder = nullptr;
    uint32_t m_nFrameSize = 0;
    uint32_t m_nDecodedFrameBytes = 0;
    uint32_t m_nHeaderEnergyMode = 0;
    int32_t m_nMeanHeaderEnergy = 0;
    int32_t m_headerEnergies[2] = {0, 0};
    int32_t m_nHeaderEnergies = 0;
    uint32_t m_nPrevTimestamp = 0;
    bool m_bGap = false;
    CodingStatsWindow m_stats{"audiodec", "decbr"};
};

} // namespace audio_filter
