#include "WVideo/proc/VideoEncProcessor.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "avcommon/AVTransHeader.h"

namespace WVideo {

CVideoEncProcessor::~CVideoEncProcessor()
{
    Close();
}

uint32_t CVideoEncProcessor::FrameIntervalMs(int32_t frameRate)
{
    return (frameRate >= 1 && frameRate <= 60) ? 1000u / static_cast<uint32_t>(frameRate) : 66u;
}

bool CVideoEncProcessor::SetParam(const BitmapInfoHeader& format, const Video_Encoder_Param& param)
{
    VIDEO_Encode_StopCompress(&m_codec);
    m_codec = VIDEO_Encode_StartCompress(&param, &format);
    if (!VIDEO_IsHandleValid(m_codec.pFuncs, m_codec.hCodec))
        return false;
    m_nCodecType = VIDEO_GetCodecType(m_codec.pFuncs, m_codec.hCodec);
    m_format = format;
    m_nWidth8 = static_cast<uint16_t>((format.biWidth / 8) & 0xFFF);
    m_nHeight8 = static_cast<uint16_t>((format.biHeight / 8) & 0xFFF);
    m_nIntervalMs = FrameIntervalMs(param.nFrameRate);
    return true;
}

bool CVideoEncProcessor::Process(VideoEncodeFrame& frame)
{
    if (!VIDEO_IsHandleValid(m_codec.pFuncs, m_codec.hCodec) || !frame.pOut ||
        frame.nOutLen <= avcommon::kFullVideoHeaderSize)
        return false;
    avcommon::VideoFrameHeader header;
    header.codec = m_nCodecType & 0x0F;
    header.width8 = m_nWidth8;
    header.height8 = m_nHeight8;
    VideoEncodeFrame codecFrame = frame;
    codecFrame.pOut = frame.pOut + avcommon::kFullVideoHeaderSize;
    codecFrame.nOutLen = frame.nOutLen - avcommon::kFullVideoHeaderSize;
    if (!VIDEO_Encode_Compress(m_codec.pFuncs, m_codec.hCodec, &codecFrame)) {
        WVIDEO_LOG("ERR:CVideoEncProcessor::Process Compress failed, frame[%p %u %p %u %d]!\n",
                   static_cast<const void*>(frame.pIn), frame.nInLen, static_cast<void*>(frame.pOut),
                   frame.nOutLen, frame.bKeyFrame);
        return false;
    }
    header.keyFrame = codecFrame.bKeyFrame != 0;
    // Stamped once the encoder is done with the picture, not before it began: receivers hold
    // frames by the worst delay between stamp and arrival they have seen, and the encoder's time
    // per picture (a key frame's several times another's) would otherwise count as network
    // jitter and hold every frame by it.
    header.timestamp = (m_tick() - m_nIntervalMs) & avcommon::kTimestampMask;
    header.Write(frame.pOut);
    frame.bKeyFrame = codecFrame.bKeyFrame;
    // A header without a picture is no frame: a skipped picture delivers nothing.
    frame.nOutLen = codecFrame.nOutLen == 0 ? 0 : codecFrame.nOutLen + avcommon::kFullVideoHeaderSize;
    return true;
}

void CVideoEncProcessor::Close()
{
    VIDEO_Encode_StopCompress(&m_codec);
}

} // namespace WVideo

WVideo::CVideoEncProcessor* WVideo_EncProcessor_Create(WVideo::TickSource tick)
{
    auto* processor = new WVideo::CVideoEncProcessor(tick);
    if (!processor->Init()) {
        processor->Close();
        delete processor;
        return nullptr;
    }
    return processor;
}

void WVideo_EncProcessor_Destroy(WVideo::CVideoEncProcessor* processor)
{
    if (!processor)
        return;
    processor->Close();
    delete processor;
}

bool WVideo_EncProcessor_SetParam(WVideo::CVideoEncProcessor* processor, const BitmapInfoHeader* format,
                                  const Video_Encoder_Param* param)
{
    return processor && format && param && processor->SetParam(*format, *param);
}

bool WVideo_EncProcessor_Process(WVideo::CVideoEncProcessor* processor, VideoEncodeFrame* frame)
{
    return processor && frame && processor->Process(*frame);
}
