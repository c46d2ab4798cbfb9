// Owns the opened encoder of one stream and writes the 8-byte encoded-frame header in front of
// every frame it encodes. Every parameter change reopens the encoder, so the stream restarts
// with a key frame.
#pragma once

#include "WVideo/codec/VideoCodec.h"
#include "WVideo/proc/TickSource.h"

#include <cstdint>

namespace WVideo {

class CVideoEncProcessor
{
public:
    explicit CVideoEncProcessor(TickSource tick = kSystemTick) : m_tick(tick) {}
    virtual ~CVideoEncProcessor();
    CVideoEncProcessor(const CVideoEncProcessor&) = delete;
    CVideoEncProcessor& operator=(const CVideoEncProcessor&) = delete;

    bool Init() { return true; }
    // False when no encoder opens for the parameters (nothing is encoded until one does).
    bool SetParam(const BitmapInfoHeader& format, const Video_Encoder_Param& param);
    // frame.pOut/nOutLen: the whole output room, header included. On success nOutLen is the
    // header plus the codec's bytes, or 0 when the codec gave none (nothing to deliver).
    bool Process(VideoEncodeFrame& frame);
    void Close();

    // 1000 / frame rate for 1 to 60 fps, else 66: how far the time stamp lies before the end of
    // encoding.
    static uint32_t FrameIntervalMs(int32_t frameRate);

private:
    TickSource m_tick;
    VideoCodecHandle m_codec;
    uint8_t m_nCodecType = 0;
    BitmapInfoHeader m_format{};
    uint32_t m_nIntervalMs = 66;
    uint16_t m_nWidth8 = 0;
    uint16_t m_nHeight8 = 0;
};

} // namespace WVideo

// The C interface the encoder thread goes through; a handle is a CVideoEncProcessor.
WVideo::CVideoEncProcessor* WVideo_EncProcessor_Create(WVideo::TickSource tick = WVideo::kSystemTick);
void WVideo_EncProcessor_Destroy(WVideo::CVideoEncProcessor* processor);
bool WVideo_EncProcessor_SetParam(WVideo::CVideoEncProcessor* processor, const BitmapInfoHeader* format,
                                  const Video_Encoder_Param* param);
bool WVideo_EncProcessor_Process(WVideo::CVideoEncProcessor* processor, VideoEncodeFrame* frame);
