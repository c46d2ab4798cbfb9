// Publishes one local stream (the microphone's audio or one camera's video) on its own media
// session: registers as a data sink of the local encoder, carries each frame with the compact
// transport header through its QoS send client, and paces what the client produces to the bit
// rate the receivers estimated. It also hands receiver reports to its parameter adjuster and
// answers the client's questions about the encoder.
//
// Threads: frames arrive on the encoder's thread, reports and retransmissions on the session
// thread, the video adjuster's path bandwidth on either. The QoS client is reached only under a
// shared lock that Stop takes exclusively before it destroys the client, so no encoder call can
// reach a destroyed client; the pacing fields sit under their own lock.
#pragma once

#include "wmultiavmp/adjust/IAVParamAdjust.h"
#include "wmultiavmp/session/MediaSession.h"

#include "WAVDevice/IAudioDataSink.h"
#include "WVideo/IVideoDataSink.h"
#include "avqostransfer/IAVQosClient.h"
#include "avqostransfer/QosClock.h"
#include "wbase/WFlexBuffer.h"
#include "wbase/WPoolTemplate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

class IAudioEncSource;
class IVideoEncSource;
struct Video_CapEnc_Param;

namespace wmultiavmp {

class CVideoParamAdjust;

inline constexpr uint32_t kSendQueueBuffers = 128;
inline constexpr uint32_t kSendQueueBufferSize = 1200;
inline constexpr uint32_t kPacingAddKbps = 32;
inline constexpr uint32_t kPacingMaxKbps = 10240;
inline constexpr uint32_t kPacingStartKbps = 1048576;
inline constexpr uint32_t kPacingMsgWaitMs = 2;
inline constexpr uint32_t kSenderSocketBuffer = 0x200000;
inline constexpr uint8_t kFixedFecMediaId = 240;
inline constexpr uint32_t kFixedFecK = 16;

class CMediaSender : public IVideoDataSink,
                     public IAudioDataSink,
                     public CMediaSession,
                     public IAVQosMsgCallback,
                     public IAVQosStateCallback,
                     public AVParamOnREMBChange
{
public:
    // clock: the pacing windows' tick; tests hand in one they step by hand.
    CMediaSender(uint32_t streamId, uint32_t sessionType,
                 const avqos_transfer::IQosClock& clock = avqos_transfer::SystemQosClock());
    // Stops, leaves the source even when a data sink is set, detaches the adjuster and only
    // then releases the source.
    ~CMediaSender() override;

    CMediaSender(const CMediaSender&) = delete;
    CMediaSender& operator=(const CMediaSender&) = delete;

    // Once, before Start; a reference is held until destruction. False for a null source or a
    // second source.
    bool InitVideo(IVideoEncSource* source);
    bool InitAudio(IAudioEncSource* source);

    // The component's switches.
    void EnableAutoAdjust(bool enable) { m_bAutoAdjust.store(enable); }
    void EnableAdaptiveBandwidth(bool enable);
    void EnableSend(bool enable) { m_bSendEnabled.store(enable); }
    bool IsAutoAdjust() const { return m_bAutoAdjust.load(); }
    bool IsAdaptiveBandwidth() const { return m_bAdaptiveBandwidth.load(); }
    bool IsSendEnabled() const { return m_bSendEnabled.load(); }
    // The picture limits are the encoder's business; kept for the component's call.
    void SetVideoMaxParam(const Video_CapEnc_Param*) {}

    void AdjustQos();
    // Zeroes the record; true when a QoS client filled it.
    bool GetQosState(AVQosState* state);

    // Ends the session, leaves the source unless a data sink is set, destroys the QoS client.
    void Stop() override;

    // Encoder sinks: the frame begins with its full transport header; the result is the length.
    HRESULT OnVideoData(uint64_t userValue, const void* data, uint32_t length, bool keyFrame) override;
    int32_t OnAudioData(const void* data, uint32_t length, uint64_t userValue) override;

    // QoS client callbacks.
    int SendQosMsg(const uint8_t* data, uint32_t length, const char* channelId, const char* sessionId) override;
    int SendDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char* channelId,
                     const char* sessionId) override;
    void OnQosState(const AVQosState& state, const char* fromId, const char* fromParam) override;
    void OnResolutionRequest(uint16_t width, uint16_t height, const char* fromId, const char* fromParam) override;
    int GetEncodeParam(int* bitrate, int* frameRate) override;
    void OnRequestReduce(uint32_t arg1, uint32_t arg2) override;

    // The receivers' path bandwidth, kbit/s.
    void OnREMBChange(uint32_t kbps) override;

    // What the pacing currently uses.
    struct PacingView
    {
        bool on = false;
        uint32_t bitrateKbps = 0;
        uint32_t checkIntervalMs = 0;
        uint32_t windowStart = 0;
        uint32_t windowBytes = 0;
    };
    PacingView Pacing();
    bool SinksRegistered();
    IAVParamAdjust* Adjuster() { return m_adjust.get(); }

protected:
    void OnIdle() override;
    bool HasIdleWork() override;
    void UpdateSinks() override;
    void OnQosMsg(const uint8_t* data, uint32_t length) override;
    void OnLoginResult(bool success) override;
    void OnSessionReconnected(uint16_t sessionId) override;
    void OnSessionCreated(uint16_t sessionId) override;
    void SendLogin() override;

private:
    bool CanSendFrames() const;
    void SetSinkRegistration(bool wanted);
    void DestroyQosClient();

    const avqos_transfer::IQosClock& m_clock;
    IVideoEncSource* m_pVideoSource = nullptr;
    IAudioEncSource* m_pAudioSource = nullptr;
    std::unique_ptr<IAVParamAdjust> m_adjust;
    CVideoParamAdjust* m_pVideoAdjust = nullptr; // the same object as m_adjust for video

    std::mutex m_sinkLock;
    bool m_bSinksRegistered = false; // guarded by m_sinkLock
    std::atomic<bool> m_bLeaving{false};

    std::atomic<bool> m_bAutoAdjust{false};
    std::atomic<bool> m_bAdaptiveBandwidth{false};
    std::atomic<bool> m_bSendEnabled{true};

    std::shared_mutex m_clientLock;
    IAVQosClientS* m_pClient = nullptr; // guarded by m_clientLock

    WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer> m_queue{kSendQueueBuffers, kSendQueueBufferSize};

    std::atomic<bool> m_bCongestionCtrl{false};
    std::mutex m_pacingLock;
    uint32_t m_dwBitrate = kPacingStartKbps; // guarded by m_pacingLock
    uint32_t m_dwWindowStart = 0;            // guarded by m_pacingLock
    uint32_t m_dwCheckInterval = 100;        // guarded by m_pacingLock
    uint32_t m_dwWindowBytes = 0;            // guarded by m_pacingLock
};

} // namespace wmultiavmp
