// Turns the raw camera frames of one video stream into encoded frames: its processing thread
// converts each frame to planar 4:2:0, rotates it, draws the text overlay, hands a copy to the
// raw-frame callback and scales it to the encoder size under frame-rate control and
// bandwidth-driven parameter scaling; its encoder thread encodes and delivers.
//
// Threads: the capture thread writes samples and calls the setters, the processing thread runs
// the steps above, the encoder thread encodes. The processor lock guards the parameters; each
// frame is processed on a snapshot of them taken under the lock, so that the raw-frame callback
// and the adaptation listener are called without it. Lock order: processor, then encoder
// thread, then text writer.
#pragma once

#include "WVideo/IBandwidthAdaptationRangeChange.h"
#include "WVideo/codec/VideoCodec.h"
#include "WVideo/image/TImage.h"
#include "WVideo/proc/AdaptationNotices.h"
#include "WVideo/proc/FrameQueueThread.h"
#include "WVideo/proc/FrameRateControl.h"
#include "WVideo/proc/StatsPeriod.h"
#include "WVideo/proc/TickSource.h"
#include "WVideo/proc/VideoEncoderThread.h"
#include "WVideo/proc/VideoEncodedCallback.h"
#include "WVideo/proc/VideoParamScale.h"
#include "WVideo/proc/VideoTextWriter.h"

#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace WVideo {


class CVideoProcessor : public CFrameQueueThread
{
public:
    static constexpr uint32_t kInputBuffers = 3;
    static constexpr uint32_t kInputBufferSize = 786432;

    CVideoProcessor(int32_t streamId, void* user, VideoEncodedCallback callback,
                    TickSource tick = kSystemTick);
    ~CVideoProcessor() override;
    CVideoProcessor(const CVideoProcessor&) = delete;
    CVideoProcessor& operator=(const CVideoProcessor&) = delete;

    // The thread's start: the same call as the base thread's, whose arguments are ignored.
    bool Start(bool = true, long = 0) override;
    // Bounded: every wait of both threads lasts at most one queue slice.
    void Stop() override;

    // False for a zero, odd or oversized picture, a frame rate below 1, or an input layout the
    // converter refuses (frames are then dropped until a later SetParam succeeds).
    bool SetParam(uint32_t profile, const BitmapInfoHeader& input, int32_t frameRate, bool denoise,
                  bool deinterlace, bool vflip, const Video_Encoder_Param& param);
    // Queues a copy of one raw frame; never blocks. A frame of the wrong length, one refused by
    // the frame-rate control and one that finds the input pool full are dropped.
    void WriteVideoSample(const uint8_t* data, uint32_t length);
    bool SetEncoderParam(const BitmapInfoHeader& format, const Video_Encoder_Param& param);
    bool SetVideoBitRate(uint32_t bitrate);
    bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height);
    bool SetVideoMinBitRate(uint32_t bitrate);
    // Not owned; null detaches, after which the old listener is not called any more.
    bool SetAdaptationListener(IBandwidthAdaptationRangeChange* listener);
    bool GetEncoderParam(Video_Encoder_Param* out);
    void EnableEncode(bool enable) { m_encoder.EnableEncode(enable); }
    void SetRawDataCallback(void* user, VideoRawCallback callback);
    void SetText(const wchar_t* text);
    void SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y);
    void SetText3(int32_t id, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                  int32_t y);

    uint32_t TextCount() { return m_text.GetCount(); }
    // Queued frames the encoder thread has finished with (FramesHandled: this thread's).
    uint64_t EncoderFramesHandled() const { return m_encoder.FramesHandled(); }

protected:
    // Processes one queued raw frame.
    void Handle(uint8_t* data, uint32_t length) override;
    void OnThreadEnter() override;
    void OnThreadLeave() override;

private:
    // What one frame is processed with, copied under the lock.
    struct FrameJob
    {
        BitmapInfoHeader converted{};
        BitmapInfoHeader processed{};
        BitmapInfoHeader encoder{};
        int32_t rotation = 0;
        VideoRawCallback raw = nullptr;
        void* rawUser = nullptr;
    };

    bool CreateImgConverter(const BitmapInfoHeader& converted, bool flip);
    // Under the lock: conversion into buffer 1 when needed. Null when the frame is dropped.
    uint8_t* PrepareFrame(uint8_t* data, uint32_t length, FrameJob* job, uint32_t* frameLength);
    bool EnsureBuffers(uint32_t size);
    void CountFrame(const FrameJob& job, uint32_t now);
    void ApplyScaleOutput(const VideoScaleParam& out, Video_Encoder_Param* param, BitmapInfoHeader* format) const;
    void ReleaseResources();
    void DeliverNotices() { m_notices.Deliver(m_lock); }

    const int32_t m_nStreamId;
    const TickSource m_tick;
    WBASELIB::WLock m_lock;
    CVideoEncoderThread m_encoder;
    std::atomic<uint32_t> m_nInputSize{0}; // the input format's image size
    CFrameRateControl m_inputRate;         // Accept on the capture thread only
    CVideoTextWriter m_text;
    CAdaptationNotices m_notices;

    // Under m_lock.
    bool m_bDeinterlace = false;
    bool m_bDenoise = false;
    bool m_bNeedConvert = false;
    bool m_bConverterUsable = false;
    int32_t m_nRotation = 0;
    BitmapInfoHeader m_input{};
    BitmapInfoHeader m_converted{};
    BitmapInfoHeader m_processed{};
    BitmapInfoHeader m_encoderFormat{};
    TImageConverter* m_pConverter = nullptr;
    Video_Encoder_Param m_param{};
    VideoRawCallback m_raw = nullptr;
    void* m_pRawUser = nullptr;
    VideoParamScale m_scale;
    uint32_t m_nBufferSize = 0; // wanted size of each processing buffer

    // The processing thread's own; freed by Stop after the join.
    std::vector<uint8_t> m_buffer1;
    std::vector<uint8_t> m_buffer2;
    CStatsPeriod m_stats;
};

} // namespace WVideo
