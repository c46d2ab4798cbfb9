// The send-side QoS client of one published audio or video stream. The media sender writes each
// encoded frame into it; video frames are cut into FEC frames (a frame's last one padded and sent
// with the frame), every FEC frame is protected by the FEC encoder with parameters that follow
// the receivers' reports, and the data units leave through the sender's IAVQosMsgCallback. The
// client keeps sent units for retransmission, answers NACK requests and round-trip probes,
// forwards resolution requests, and turns every receiver report into the stream's QoS state
// and, every sixth report, a statistics record.
#pragma once

#include "avqostransfer/AVQosMsgParser.h"
#include "avqostransfer/fec/FECAdjust.h"
#include "avqostransfer/packing/FramePacker.h"
#include "avqostransfer/IAVQosClient.h"
#include "avqostransfer/QosClock.h"
#include "avqostransfer/QosStats.h"
#include "avqostransfer/RttTrend.h"
#include "avqostransfer/fec/WFecEncoder.h"
#include "wbase/WLock.h"

#include <atomic>
#include <mutex>
#include <string>

namespace avqos_transfer {

class CAVQosClientS final : public IAVQosClientS,
                            private IAVQosMsgProcessor,
                            private IFECAdjustNotify,
                            private IFramePacketCallback
{
public:
    // config: the parameter record the FEC adjuster starts from and stores into; null for the
    // module's. clock: null for the system clock; not owned.
    CAVQosClientS(uint8_t mediaType, const char* channelId, const char* sessionId,
                  CParamConfig* config = nullptr, const IQosClock* clock = nullptr);
    ~CAVQosClientS();
    CAVQosClientS(const CAVQosClientS&) = delete;
    CAVQosClientS& operator=(const CAVQosClientS&) = delete;

    void SetCallback(IAVQosMsgCallback* msgCallback, IAVQosStateCallback* stateCallback) override;
    HRESULT WriteAudioSample(const uint8_t* data, uint32_t length, uint32_t durationMs) override;
    HRESULT WriteVideoSample(const uint8_t* data, uint32_t length, bool key) override;
    HRESULT OnRecvMsg(const uint8_t* data, uint32_t length, const char* fromId,
                      const char* fromParam) override;
    HRESULT GetQosState(AVQosState* state) override;
    HRESULT SetFEC(bool automatic, uint32_t k, uint32_t r) override;
    uint32_t GetStreamID() override { return m_streamId.load(std::memory_order_relaxed); }
    void SetStreamID(uint32_t streamId) override;
    void SetNackParam(bool enable) override;
    uint8_t GetMediaType() override { return m_mediaType; }
    uint32_t GetSendBitrate() override { return m_sendBitrate.load(std::memory_order_relaxed); }
    void RequestReduce(uint32_t arg1, uint32_t arg2) override;
    void SendCfgMsg(const uint8_t* body) override;

    // For tests and the statistics: what the client currently uses.
    uint32_t GetSmoothedRtt();
    bool IsRttBad();
    void GetFecParam(uint32_t* k, uint32_t* r, uint32_t* frameLen);
    uint32_t GetRetransmittedUnits() const { return m_retransUnits.load(std::memory_order_relaxed); }

private:
    // IAVQosMsgProcessor
    bool OnDataUnit(uint32_t k, uint32_t r, uint16_t seq, const uint8_t* units, uint32_t count,
                    uint32_t unitLength, const char* fromId, const char* fromParam) override;
    void OnQosReport(const AVQosState& state, uint16_t reportSeq, const char* fromId,
                     const char* fromParam, uint32_t flags) override;
    void OnResolutionMsg(uint32_t width, uint32_t height, const char* fromId,
                         const char* fromParam) override;
    void OnNackMsg(const NackEntry* entries, uint32_t count, const char* fromId,
                   const char* fromParam) override;
    void OnRttMsg(const uint8_t* body, const char* fromId, const char* fromParam) override;
    void OnCfgMsg(const uint8_t* body, const char* fromId, const char* fromParam) override;
    // IFECAdjustNotify: called by the adjuster under m_lock.
    void OnFECParam(uint32_t k, uint32_t r, uint32_t frameLen) override;
    // IFramePacketCallback: called on the writing thread, outside m_lock.
    void OnFramePacket(const uint8_t* data, uint32_t length) override;

    HRESULT WriteSample(const uint8_t* data, uint32_t length, uint32_t durationMs, bool key);
    // The encoder's bitrate, asked outside the lock before the adjuster may need it.
    void RefreshEncodeParam();
    void WriteStatsRecord(const char* fromId, const char* fromParam, uint32_t elapsed, bool hadRtt);
    uint16_t NextSeq() { return m_seq.fetch_add(1, std::memory_order_relaxed); }

    const uint8_t m_mediaType;
    const std::string m_channelId;
    const std::string m_sessionId;
    const IQosClock* m_clock;
    std::atomic<IAVQosMsgCallback*> m_msgCallback{nullptr};
    std::atomic<IAVQosStateCallback*> m_stateCallback{nullptr};
    std::atomic<uint32_t> m_streamId{0};
    std::atomic<uint16_t> m_seq{0};
    std::atomic<uint32_t> m_sendBitrate{0};
    std::atomic<uint32_t> m_retransUnits{0};
    std::atomic<int> m_encodeBitrate{0};

    CAVQosMsgParser m_parser;
    CFramePacker m_packer;
    // Serialises writers: the packer keeps the FEC frame being filled between calls.
    std::mutex m_writeLock;

    // Everything below is guarded by m_lock.
    WBASELIB::WLock m_lock;
    AVQosState m_state;
    CFECAdjust m_adjust;
    WFecEncoder m_encoder;
    RttTrend m_rtt;
    bool m_rttBad = false;
    bool m_nack = true;
    bool m_firstFrame = true;
    uint32_t m_reportTime = 0;
    uint32_t m_frames = 0;
    uint64_t m_bytesWritten = 0;
    uint64_t m_bytesProduced = 0;
    uint64_t m_bytesRetrans = 0;
    // frame rate, sent rate, media bitrate, rBitRate, plr, fplr, pld, bc, bovr, bplr, bfplr,
    // bpld, NACK rate
    StatsSums<13> m_sums;
};

} // namespace avqos_transfer
