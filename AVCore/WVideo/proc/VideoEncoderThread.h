// The second worker thread of a video processor: takes processed frames at the encoder size,
// paces them to the encoder frame rate, encodes them and hands each encoded frame (behind its
// 8-byte header) to the callback given at creation.
#pragma once

#include "WVideo/codec/VideoCodec.h"
#include "WVideo/proc/FrameQueueThread.h"
#include "WVideo/proc/FrameRateControl.h"
#include "WVideo/proc/StatsPeriod.h"
#include "WVideo/proc/TickSource.h"
#include "WVideo/proc/VideoEncProcessor.h"
#include "WVideo/proc/VideoEncodedCallback.h"

#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace WVideo {

class CVideoEncoderThread : public CFrameQueueThread
{
public:
    static constexpr uint32_t kQueueBuffers = 4;
    static constexpr uint32_t kQueueBufferSize = 3110400; // one 1920 x 1080 4:2:0 picture
    static constexpr uint32_t kOutputSize = 1048576;

    CVideoEncoderThread(int32_t streamId, void* user, VideoEncodedCallback callback,
                        TickSource tick = kSystemTick);
    ~CVideoEncoderThread() override;

    // The thread's start: the same call as the base thread's, whose arguments are ignored.
    bool Start(bool = true, long = 0) override;
    void Stop() override;
    // Reopens the encoder; false when none opens (nothing is delivered until one does).
    bool SetParam(const BitmapInfoHeader& format, const Video_Encoder_Param& param);
    // Queues a copy of one frame when encoding is on and the pacing lets it through; a full
    // queue drops it. Never blocks.
    void PushFrame(const uint8_t* data, uint32_t length);
    void EnableEncode(bool enable) { m_bEncode.store(enable); }
    bool EncodeEnabled() const { return m_bEncode.load(); }

protected:
    // Encodes one queued frame.
    void Handle(uint8_t* data, uint32_t length) override;

private:
    void CountFrame(uint32_t bytes, const Video_Encoder_Param& param, uint32_t width, uint32_t height);

    const int32_t m_nStreamId;
    void* const m_pUser;
    const VideoEncodedCallback m_callback;
    const TickSource m_tick;
    std::atomic<bool> m_bEncode{false};
    CFrameRateControl m_rate; // PushFrame and SetParam, both under the processor's lock

    WBASELIB::WLock m_lock;
    CVideoEncProcessor* m_pProcessor = nullptr; // under m_lock
    std::atomic<bool> m_bHaveProcessor{false};
    uint32_t m_nExpectedSize = 0;               // under m_lock
    uint32_t m_nWidth = 0;                      // under m_lock
    uint32_t m_nHeight = 0;                     // under m_lock
    Video_Encoder_Param m_param{};              // under m_lock

    // The encoder thread's own (allocated by Start, freed by Stop after the join).
    std::vector<uint8_t> m_output;
    CStatsPeriod m_stats;
};

} // namespace WVideo
