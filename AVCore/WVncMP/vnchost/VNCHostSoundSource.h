// The shared sound of a desktop share ("VncHostSS"): 16-bit PCM in, encoded audio packets out
// to the sinks the media processor registers, as the media processor's audio source 253.
// The PCM comes through PutAudio (the host's InputAudioData in share mode 4) or through the
// source's own audio data sink with user value 1; outside share mode 4 the source feeds that
// sink itself from the monitor of the default sound sink, for exactly as long as it runs.
//
// PutAudio cuts the PCM into 10 ms frames and queues them in a pool of three; the source's
// thread takes them, encodes 20 ms at a time and hands each packet to every sink. A producer
// faster than the encoder overwrites the oldest queued frame, so the sound lags its producer by
// 30 ms at most.
#pragma once

#include "WAVDevice/AudioSinkList.h"
#include "WAVDevice/IAudioDataSink.h"
#include "WAVDevice/IAudioEncSource.h"
#include "framework/FrameUnknown.h"
#include "platform/audio/SinkMonitorCapture.h"
#include "vnchost/ShareSoundEncoder.h"
#include "waudiofilter/conversion/WaveFormat.h"
#include "wbase/WFlexBuffer.h"
#include "wbase/WPoolTemplate.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IAudioDevice;
class IConfigCenter;
class IMultiAVMP;

namespace vnchost
{

inline constexpr int32_t kShareSoundSourceId = 253;
inline constexpr uint8_t kShareSoundMediaType = 1;
inline constexpr int32_t kShareSoundSourceKind = 2;
// User values of the audio data sink.
inline constexpr uint64_t kSoundSinkPcm = 1;
inline constexpr uint64_t kSoundSinkProbe = 0;

// What the source is built over; each empty member takes the real one.
struct SoundSourceParts
{
    ShareSoundEncoderFactory encoder;
    // Opens the monitor of the default sink in the format given, delivering blocks of the size
    // given to the callback.
    std::function<std::unique_ptr<platform::ISoundCapture>(const platform::PcmFormat&, uint32_t,
                                                           platform::ISoundCapture::BlockCallback)>
        monitor;
    // The audio device's answer for the format of the system's playback. The device's query
    // fills no record on this platform, so the real one answers an empty record.
    std::function<WaveFormatEx(IAudioDevice*)> playbackFormat;
};

class VNCHostSoundSource final : public IAudioEncSource,
                                 public IAudioDataSink,
                                 public FRAMEWORKSDK::CFrameUnknown,
                                 private WBASELIB::WThread
{
public:
    // With one reference, which the caller owns; the configuration centre (may be null) is
    // referenced until the source goes.
    static VNCHostSoundSource* Create(IConfigCenter* config, SoundSourceParts parts = {});

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // 0, or 0x80004005 without a media processor, while running, or when no encoder or no
    // registration as source 253 could be had.
    HRESULT StartShareAudio(IMultiAVMP* avmp, IAudioDevice* audioDevice, int32_t shareMode);
    // Ends the monitor stream and the thread and leaves the media processor; nothing when stopped.
    void StopShareAudio();
    bool IsStarted() const { return m_started.load(); }

    // Queues the whole 10 ms frames of 16-bit PCM; answers the length.
    uint32_t PutAudio(const void* data, uint32_t length);

    // The host's volume scale: -10,000 silent to 0 full.
    void SetVolumePercent(int32_t volume);
    int32_t GetVolumeLevel() const;

    // The bytes of 10 ms of the current wave format (0 before the first start).
    uint32_t FrameSize() const { return m_frameSize.load(); }
    WaveFormatEx Format() const;

    // IAudioEncSource
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userValue) override;
    HRESULT RemoveDataSink(IAudioDataSink* sink) override;
    HRESULT SetParam(uint32_t type, const void* value, uint32_t size) override;
    HRESULT GetParam(uint32_t type, void* value, uint32_t size) override;
    HRESULT Enable(bool enable) override;

    // IAudioDataSink
    int32_t OnAudioData(const void* data, uint32_t length, uint64_t userValue) override;

private:
    using FramePool = WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer>;

    VNCHostSoundSource(IConfigCenter* config, SoundSourceParts parts);
    ~VNCHostSoundSource() override;

    uint32_t ThreadProc() override;
    void EncodeStep();
    void ScaleVolume(uint8_t* pcm, uint32_t length) const;
    void StartMonitor(const WaveFormatEx& format);

    IConfigCenter* m_pConfig;
    SoundSourceParts m_parts;

    // Start and stop come from the host's caller and the host thread; one runs at a time.
    std::mutex m_startLock;
    std::atomic<bool> m_started{false};
    IMultiAVMP* m_pAvmp = nullptr;                      // under m_startLock
    IAudioDevice* m_pAudioDevice = nullptr;             // under m_startLock
    int32_t m_shareMode = 0;                            // under m_startLock
    std::unique_ptr<platform::ISoundCapture> m_monitor; // under m_startLock

    std::atomic<int32_t> m_volumePercent{100};
    std::atomic<uint32_t> m_frameSize{0};
    mutable std::mutex m_formatLock;
    WaveFormatEx m_format{}; // under m_formatLock

    av_device::CAudioSinkList m_sinks;
    // Set before the thread starts and after it stopped; the thread's own meanwhile.
    std::unique_ptr<IShareSoundEncoder> m_encoder;
    std::vector<uint8_t> m_accumulated;
    uint32_t m_accumulatedBytes = 0;
    std::vector<uint8_t> m_encoded;

    FramePool m_pool;
    // The setter of the encoded-source interface: kept, used by nothing.
    std::atomic<bool> m_enabled{true};
};

} // namespace vnchost
