// The encode chain: captured 16-bit PCM in, audio packets out. It converts the capture format
// to the encoder's, cuts 20 ms frames, drops packets during long silences, encodes two frames
// per packet (one above 64 kbit/s) and writes each packet behind the 6-byte transport audio
// header. Every operation runs under one recursive lock, so a bitrate change never
// interleaves with an encode.
#pragma once

#include "waudiofilter/analysis/AudioStatsRecord.h"
#include "waudiofilter/analysis/EnergyFilter.h"
#include "waudiofilter/analysis/SilenceDetectionWebRTC.h"
#include "waudiofilter/codec/AudioCodec.h"
#include "waudiofilter/conversion/AudioWaveFormatTrans.h"
#include "waudiofilter/encoding/AudioCodecSelect.h"
#include "waudiofilter/encoding/AudioProcesserParam.h"

#include "wbase/WLock.h"

#include <cstdint>
#include <memory>

class IConfigCenter;

namespace audio_filter {

// Parameter ids of SetParam and GetParam (4-byte values).
enum AudioProcesserParamId : uint32_t
{
    AUDIO_PROC_PARAM_VAD = 4099,
    AUDIO_PROC_PARAM_CODEC = 4102,
    AUDIO_PROC_PARAM_4104 = 4104, // reads 1
    AUDIO_PROC_PARAM_4105 = 4105, // accepted, no effect
    AUDIO_PROC_PARAM_SAMPLE_RATE = 4115,
    AUDIO_PROC_PARAM_CHANNELS = 4116,
    AUDIO_PROC_PARAM_BITRATE = 4117,
};

class CAudioProcesser
{
public:
    static constexpr uint32_t kFrameMs = 20;
    static constexpr uint32_t kHeaderSize = 6;

    // The configuration centre, when given, is referenced for the processer's life and sets the
    // flags of the selection table.
    explicit CAudioProcesser(IConfigCenter* config = nullptr);
    virtual ~CAudioProcesser();
    CAudioProcesser(const CAudioProcesser&) = delete;
    CAudioProcesser& operator=(const CAudioProcesser&) = delete;

    // False for a null parameter, an input format other than 1 or 2 channels at 16 or 48 kHz,
    // an encoder format or codec outside what the codec takes, or an encoder that cannot be
    // made.
    bool Init(bool autoSelect, const AudioProcesserParam* param);
    void Uninit();

    // A packet into frame->output when enough PCM is buffered and not every frame is silent;
    // false with output length 0 otherwise.
    bool Encode(AudioCodecFrame* frame);

    bool SetParam(uint32_t id, const void* value, uint32_t size);
    bool GetParam(uint32_t id, void* value, uint32_t size);
    // The mean energy of the last two packets.
    int32_t GetEnergy();
    // Bytes of one 20 ms frame in the input format.
    uint32_t GetFrameSize();

private:
    bool SetDefaultBitrate();
    bool SetBitrate(int64_t requested);
    void EnableVAD(bool on);
    bool IsSilence(const uint8_t* frame, uint32_t bytes);
    // Recomputes the frame sizes from the formats and bitrate.
    void UpdateFrameSizes();
    bool CreateEncoder();
    void DestroyEncoder();
    void RecordEnergy(int32_t energy);

    WBASELIB::WLock m_lock;
    bool m_bVad = false;
    std::unique_ptr<CSilenceDetectionWebRTC> m_pDetector;
    std::unique_ptr<CEnergyFilter> m_pEnergy;
    int32_t m_nMeanEnergy = 0;
    int32_t m_energies[2] = {0, 0};
    int32_t m_nEnergies = 0;
    uint8_t m_nCodecId = 255;
    uint32_t m_nBitrate = 24000;
    bool m_bAutoSelect = false;
    WaveFormatEx m_inFormat{};
    WaveFormatEx m_encFormat{};
    IAudioEncoder* m_pEncoder = nullptr;
    CodecSelectFlags m_flags;
    AudioWaveFormatTrans m_trans;
    uint32_t m_nInFrameBytes = 0;
    uint32_t m_nEncFrameBytes = 0;
    uint32_t m_nFrameMs = kFrameMs;
    uint32_t m_nEncodedFrameBytes = 0;
    uint32_t m_nFramesPerPacket = 2;
    IConfigCenter* m_pConfig = nullptr;
    CodingStatsWindow m_stats{"audioenc", "encbr"};
};

} // namespace audio_filter
