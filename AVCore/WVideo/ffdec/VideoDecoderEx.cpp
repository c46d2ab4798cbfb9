// Each delivered picture gets a buffer of its own, filled under the lock and handed to the
// delegate after the lock is let go, so a delegate may call back into the decoder.
#include "WVideo/ffdec/VideoDecoderEx.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/codec/VideoCodec.h"
#include "WVideo/ffdec/FFDecodeStep.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace {

// Decodes a stream and converts each picture to one output layout for a delegate. Size and output
// format are set first; StartDecoder then builds the codec context, scaler and buffer size from
// them, DecodeBuffer runs packets through these, and StopDecoder frees them. One mutex guards this
// state, and the methods ending in Locked either take it themselves or run with it held. Text to
// log is passed out of the lock as a note.
AVPixelFormat PixelFormatFor(int outputFormat)
{
    switch (outputFormat) {
    case VideoDecoderEx::kOutputBGRA: return AV_PIX_FMT_BGRA;
    case VideoDecoderEx::kOutputRGB24: return AV_PIX_FMT_RGB24;
    case VideoDecoderEx::kOutputI420: return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_RGB565LE;
    }
}

} // namespace

VideoDecoderEx::~VideoDecoderEx()
{
    StopDecoder();
}

// Set the size before StartDecoder, which sizes the codec context, the scaler and the output
// buffer from it.
void VideoDecoderEx::SetInPicWidth(int width)
{
    std::lock_guard lock(m_mutex);
    m_inPicWidth = width;
}

void VideoDecoderEx::SetInPicHeight(int height)
{
    std::lock_guard lock(m_mutex);
    m_inPicHeight = height;
}

void VideoDecoderEx::SetFrameRate(int frameRate)
{
    std::lock_guard lock(m_mutex);
    m_frameRate = frameRate;
}

// StartLocked turns this into m_dstPixFmt, so a change made while decoding takes effect at the
// next start.
void VideoDecoderEx::SetOutputFormat(int format)
{
    std::lock_guard lock(m_mutex);
    m_outputFormat = format;
}

int VideoDecoderEx::InPicWidth() const
{
    std::lock_guard lock(m_mutex);
    return m_inPicWidth;
}

int VideoDecoderEx::InPicHeight() const
{
    std::lock_guard lock(m_mutex);
    return m_inPicHeight;
}

int VideoDecoderEx::FrameRate() const
{
    std::lock_guard lock(m_mutex);
    return m_frameRate;
}

int VideoDecoderEx::OutputFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_outputFormat;
}

// StartLocked has released the mutex by the time it returns, so the log callback runs without it.
void VideoDecoderEx::StartDecoder(int type)
{
    if (!StartLocked(type))
        WVIDEO_LOG("avcodec_open2 failed,type = %d", type);
}

// False means only that avcodec_open2 failed; the other ways of ending without a usable decoder
// return true. An unsupported type returns before StopLocked, so a running decoder is left alone.
bool VideoDecoderEx::StartLocked(int type)
{
    std::lock_guard lock(m_mutex);
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (type) {
    case kVideoCodecVP8: id = AV_CODEC_ID_VP8; break;
    case kVideoCodecH264: id = AV_CODEC_ID_H264; break;
    case kVideoCodecWMV9: id = AV_CODEC_ID_WMV3; break;
    default: return true;
    }
    // A second start replaces the first decoder instead of leaking it.
    StopLocked();
    m_codec = avcodec_find_decoder(id);
    if (!m_codec || m_inPicWidth <= 0 || m_inPicHeight <= 0)
        return true;
    m_codecType = type;
    m_codecCtx = FFMPEG_DEC::AllocDecoderContext(m_codec, m_inPicWidth, m_inPicHeight);
    m_srcFrame = av_frame_alloc();
    m_packet = av_packet_alloc();
    // One failed allocation releases the others, and the null m_codecCtx then makes DecodeLocked
    // ignore its input.
    if (!m_codecCtx || !m_srcFrame || !m_packet) {
        StopLocked();
        return true;
    }
    // WMV9 stays unopened here; PrepareWmv9Locked opens it once a packet brings the private data.
    if (type != kVideoCodecWMV9) {
        if (avcodec_open2(m_codecCtx, m_codec, nullptr) < 0)
            return false;
        m_codecOpened = true;
    }
    const AVPixelFormat dst = PixelFormatFor(m_outputFormat);
    // Alignment 1 means rows without padding: a 4x2 picture takes 32 bytes as BGRA, 16 as RGB565
    // and 12 as I420.
    const int size = av_image_get_buffer_size(dst, m_inPicWidth, m_inPicHeight, 1);
    if (size <= 0)
        return true;
    m_outputBufLen = static_cast<size_t>(size);
    m_dstPixFmt = dst;
    // Source and destination have the same size, so the scaler only converts the pixel format.
    m_convertCtx = sws_getContext(m_inPicWidth, m_inPicHeight, AV_PIX_FMT_YUV420P, m_inPicWidth,
                                  m_inPicHeight, dst, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    m_outputInit = m_convertCtx != nullptr;
    return true;
}

// Runs with the mutex held, so messages go into note instead of the log. On success consumed tells
// how many bytes precede the coded picture.
bool VideoDecoderEx::PrepareWmv9Locked(const uint8_t* data, int32_t length, int32_t* consumed,
                                       const char** note)
{
    FFMPEG_DEC::Wmv9Prefix prefix;
    if (!FFMPEG_DEC::ReadWmv9Prefix(data, length, m_wmv9, &prefix))
        return false;
    const bool reopen = m_codecOpened && prefix.changed;
    // Nothing can be decoded until private data has been seen, so such packets are dropped.
    if (!m_codecOpened && !prefix.present)
        return false;
    if (!m_codecOpened || reopen) {
        if (reopen)
            *note = "wmv9 codec private data changed.";
        // The old context is freed in either case. If the new one fails to open, m_codecCtx is
        // null and packets are ignored until the next start.
        m_codecCtx = FFMPEG_DEC::OpenWithExtradata(m_codecCtx, m_codec, m_inPicWidth,
                                                   m_inPicHeight, m_wmv9.bytes, m_wmv9.length);
        m_codecOpened = m_codecCtx != nullptr;
        if (!m_codecOpened) {
            *note = "Failed to open wmv9 codec.";
            return false;
        }
    }
    *consumed = prefix.consumed;
    return true;
}

void VideoDecoderEx::DecodeBuffer(const uint8_t* data, size_t length)
{
    std::vector<uint8_t> picture;
    const char* note = nullptr;
    DecodeLocked(data, length, &picture, &note);
    // The log route and the delegate are the embedder's: both are called without the lock.
    if (note)
        WVIDEO_LOG("%s", note);
    // An empty vector is how DecodeLocked says that no picture is to be delivered.
    if (picture.empty())
        return;
    // Loaded once into a local, so a SetDelegate(nullptr) on another thread cannot turn the
    // pointer null between the test and the call.
    if (IVideoDecoderExDelegate* delegate = m_delegate.load())
        delegate->DecoderOutput(this, picture.data(), picture.size());
}

void VideoDecoderEx::DecodeLocked(const uint8_t* data, size_t length,
                                  std::vector<uint8_t>* picture, const char** note)
{
    std::lock_guard lock(m_mutex);
    // The packet size is a 32-bit int, so longer input is refused before the cast below.
    if (!m_codecCtx || !data || length == 0 || length > INT32_MAX)
        return;
    auto remaining = static_cast<int32_t>(length);
    if (m_codecType == kVideoCodecWMV9) {
        int32_t consumed = 0;
        if (!PrepareWmv9Locked(data, remaining, &consumed, note))
            return;
        data += consumed;
        remaining -= consumed;
    }
    // m_outputInit is false when start found no buffer size or scaler, so a decoder without an
    // output path skips decoding too.
    if (!m_codecOpened || remaining <= 0 || !m_outputInit)
        return;
    if (!FFMPEG_DEC::DecodePacket(m_codecCtx, m_packet, m_srcFrame, data, remaining, false)) {
        if (FFMPEG_DEC::PictureSizeRefused(m_codecCtx))
            *note = "ERR:VideoDecoderEx: picture larger than the decoder's size refused.";
        return;
    }
    m_frameReady = true;
    // The scaler was built for 8-bit 4:2:0 of the configured size; anything else would be
    // read with the wrong plane layout.
    if (!FFMPEG_DEC::IsPlanar420Of(m_srcFrame, m_inPicWidth, m_inPicHeight))
        return;
    picture->resize(m_outputBufLen);
    uint8_t* dstData[4] = {};
    int dstLines[4] = {};
    // Points the planes into the buffer with the same alignment of 1 that gave m_outputBufLen, so
    // the layout fits it exactly.
    if (av_image_fill_arrays(dstData, dstLines, picture->data(),
                             static_cast<AVPixelFormat>(m_dstPixFmt), m_inPicWidth,
                             m_inPicHeight, 1) < 0) {
        // Emptied again so that DecodeBuffer does not deliver an unconverted buffer.
        picture->clear();
        return;
    }
    sws_scale(m_convertCtx, m_srcFrame->data, m_srcFrame->linesize, 0, m_inPicHeight, dstData,
              dstLines);
}

void VideoDecoderEx::StopDecoder()
{
    std::lock_guard lock(m_mutex);
    StopLocked();
}

// The caller holds the mutex. It may run on a partly built or already stopped decoder, since the
// free calls accept null.
void VideoDecoderEx::StopLocked()
{
    avcodec_free_context(&m_codecCtx);
    av_frame_free(&m_srcFrame);
    av_packet_free(&m_packet);
    sws_freeContext(m_convertCtx);
    // sws_freeContext takes the pointer by value, unlike the FFmpeg calls above that null theirs,
    // so it is reset by hand to prevent a second free.
    m_convertCtx = nullptr;
    m_outputBufLen = 0;
    m_outputInit = false;
    m_frameReady = false;
    m_codec = nullptr;
    m_codecOpened = false;
    // Forgets the private data, so the next WMV9 stream is not compared with the previous one's.
    m_wmv9 = FFMPEG_DEC::Wmv9PrivateData{};
}
