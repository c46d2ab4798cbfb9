// The receive-side QoS client of one remote audio or video stream. It counts loss by sequence
// number, recovers lost units with the FEC decoder, asks the sender to retransmit what FEC
// cannot recover, rebuilds video frames, and delivers frames through IAVQosSampleCallback.
// Driven by the QoS manager (OnPeriodic) whenever its work is next due (NextWorkInMs), it sends
// a receiver report and a round-trip probe once a second, writes a statistics record every
// sixth report and, while retransmission requests are out, repeats or gives them up every 10 ms.
// When the units stop with a video frame incomplete, it asks for the missing ones after a short
// pause rather than when the next frame's units show the loss.
//
// Frames are handed to the sample callback after the client's lock is released, in the order
// the decoder produced them, by whichever thread produced them first. Video frames come in
// order; an audio frame comes as soon as it arrives or is recovered, so a repaired one may
// follow frames sent after it.
#pragma once

#include "avqostransfer/AVQosMsgParser.h"
#include "avqostransfer/packing/FrameUnPacket.h"
#include "avqostransfer/IAVQosClient.h"
#include "avqostransfer/PacketLostState.h"
#include "avqostransfer/QosClock.h"
#include "avqostransfer/QosStats.h"
#include "avqostransfer/fec/WFecDecoder.h"
#include "wbase/WLock.h"

#include <atomic>
#include <string>
#include <vector>

namespace avqos_transfer {

// Hears from a receive client that its periodic work is due within `ms`: received data can bring
// it forward (a request to repeat, a report once enough units came). Called on the thread that
// brought the data, without the client's lock.
class IQosWorkListener
{
public:
    virtual void OnWorkDue(uint32_t ms) = 0;

protected:
    ~IQosWorkListener() = default;
};

class CAVQosClientR final : public IAVQosClientR,
                            private IAVQosMsgProcessor,
                            private IFecDecoderCallback,
                            private IFrameUnPackCallback
{
public:
    static constexpr uint32_t kReportIntervalMs = 1000;
    static constexpr uint32_t kProbeIntervalMs = 1000;
    static constexpr uint32_t kNackPassMs = 10;
    static constexpr uint32_t kMinExpectedForReport = 7;
    // A pause this long in a stream with a frame incomplete asks for its missing units at once.
    static constexpr uint32_t kStallNackMs = 10;

    // clock: null for the system clock; not owned.
    CAVQosClientR(uint8_t mediaType, const char* channelId, const char* sessionId,
                  const IQosClock* clock = nullptr);
    ~CAVQosClientR();
    CAVQosClientR(const CAVQosClientR&) = delete;
    CAVQosClientR& operator=(const CAVQosClientR&) = delete;

    void SetCallback(IAVQosMsgCallback* msgCallback, IAVQosSampleCallback* sampleCallback) override;
    HRESULT OnRecvData(const uint8_t* data, uint32_t length) override;
    HRESULT OnRecvMsg(const uint8_t* data, uint32_t length) override;
    HRESULT GetQosState(AVQosState* state) override;
    HRESULT GetChannelInfo(int* mediaType, char* channelId, uint32_t channelIdSize, char* sessionId,
                           uint32_t sessionIdSize) override;
    HRESULT RequestResolution(uint32_t width, uint32_t height) override;
    uint32_t GetStreamID() override { return m_streamId.load(std::memory_order_relaxed); }
    void SetStreamID(uint32_t streamId) override;
    void SetNackParam(bool enable) override;

    // The periodic work: report, probe and NACK pass. The QoS manager's step thread calls it.
    void OnPeriodic();
    // Milliseconds until the periodic work next has something to do (0: now): the next probe,
    // the next report once enough units came for one, the next NACK pass while requests are out.
    uint32_t NextWorkInMs();
    // Told after each received datagram when the work is due (null: nobody); not owned. Set
    // before data arrives.
    void SetWorkListener(IQosWorkListener* listener) { m_workListener.store(listener, std::memory_order_release); }

    uint8_t GetMediaType() const { return m_mediaType; }
    // Smoothed round trip measured by this side's probes; 0 before the first echo.
    uint32_t GetSmoothedRtt();
    uint16_t GetReportSeq();
    uint32_t GetFramesDelivered();

private:
    struct Frame
    {
        std::vector<uint8_t> data;
    };

    // IAVQosMsgProcessor
    bool OnDataUnit(uint32_t k, uint32_t r, uint16_t seq, const uint8_t* units, uint32_t count,
                    uint32_t unitLength, const char* fromId, const char* fromParam) override;
    void OnQosReport(const AVQosState&, uint16_t, const char*, const char*, uint32_t) override {}
    void OnResolutionMsg(uint32_t, uint32_t, const char*, const char*) override {}
    void OnNackMsg(const NackEntry*, uint32_t, const char*, const char*) override {}
    void OnRttMsg(const uint8_t* body, const char* fromId, const char* fromParam) override;
    void OnCfgMsg(const uint8_t* body, const char* fromId, const char* fromParam) override;
    // IFecDecoderCallback and IFrameUnPackCallback: called under m_lock.
    void OnFecFrame(const uint8_t* frame, uint32_t length, uint32_t groupSeq, uint32_t index) override;
    void OnUnpackFrame(bool key, const uint8_t* data, uint32_t length) override;

    void QueueFrame(const uint8_t* data, uint32_t length);
    // Hands the queued frames to the sample callback, without holding m_lock.
    void DeliverPending();
    // Moves the decoder's pending NACK entries into out; under m_lock.
    void TakeNackList(std::vector<NackEntry>& out);
    // Sends them in requests of at most 255 entries; outside m_lock.
    void SendNacks(const std::vector<NackEntry>& entries);
    void Report(uint32_t now);
    // Whether a pause would ask for missing units now: a frame is incomplete and this pause
    // has not asked yet. Under m_lock.
    bool StallNackArmed() const;
    void WriteStatsRecord(uint16_t seq, uint32_t elapsed);

    const uint8_t m_mediaType;
    const std::string m_channelId;
    const std::string m_sessionId;
    const IQosClock* m_clock;
    std::atomic<IAVQosMsgCallback*> m_msgCallback{nullptr};
    std::atomic<IAVQosSampleCallback*> m_sampleCallback{nullptr};
    std::atomic<uint32_t> m_streamId{0};
    std::atomic<IQosWorkListener*> m_workListener{nullptr};
    CAVQosMsgParser m_parser;
    CPacketLostState m_lostState;

    // Everything below is guarded by m_lock.
    WBASELIB::WLock m_lock;
    WFecDecoder m_decoder;
    CFrameUnPacket m_unpacker;
    AVQosState m_state;
    bool m_nack = true;
    uint16_t m_reportSeq = 0;
    uint32_t m_reportTime = 0;
    bool m_rttValid = false;
    uint32_t m_lastRtt = 0;
    uint32_t m_smoothedRtt = 0;
    uint32_t m_lastProbe = 0;
    uint32_t m_lastNackPass = 0;
    uint32_t m_lastUnitAt = 0;
    bool m_stallAsked = false;
    uint32_t m_frames = 0;
    uint64_t m_bytes = 0;
    uint32_t m_framesAtReport = 0;
    uint64_t m_bytesAtReport = 0;
    uint32_t m_unpackErrorsAtReport = 0;
    std::vector<uint32_t> m_nackScratch;
    std::vector<Frame> m_pending;
    bool m_delivering = false;
    // frame rate, state rate, delivered rate, plr, loss before recovery, fplr, units lost after
    // recovery, longest loss run, bad frames
    StatsSums<9> m_sums;
};

} // namespace avqos_transfer
