// A stand-alone decoder for H.264, WMV9 or VP8 that converts each picture to one chosen
// RGB or YUV layout and hands it to a delegate.
#pragma once

#include "WVideo/ffdec/Wmv9PrivateData.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class VideoDecoderEx;

class IVideoDecoderExDelegate
{
public:
    // picture: one picture in the decoder's output format, valid for the call only.
    virtual void DecoderOutput(VideoDecoderEx* sender, const uint8_t* picture, size_t length) = 0;

protected:
    ~IVideoDecoderExDelegate() = default;
};

class VideoDecoderEx
{
public:
    // Output formats.
    static constexpr int kOutputBGRA = 0;
    static constexpr int kOutputRGB24 = 1;
    static constexpr int kOutputRGB565 = 2; // also every unknown value
    static constexpr int kOutputI420 = 3;

    VideoDecoderEx() = default;
    explicit VideoDecoderEx(IVideoDecoderExDelegate* delegate) : m_delegate(delegate) {}
    ~VideoDecoderEx();
    VideoDecoderEx(const VideoDecoderEx&) = delete;
    VideoDecoderEx& operator=(const VideoDecoderEx&) = delete;

    // Not owned; must outlive the decoder or be cleared first.
    void SetDelegate(IVideoDecoderExDelegate* delegate) { m_delegate.store(delegate); }
    IVideoDecoderExDelegate* Delegate() const { return m_delegate.load(); }
    void SetInPicWidth(int width);
    void SetInPicHeight(int height);
    void SetFrameRate(int frameRate);
    void SetOutputFormat(int format);
    int InPicWidth() const;
    int InPicHeight() const;
    int FrameRate() const;
    int OutputFormat() const;

    // 6 VP8, 3 H.264, 2 WMV9; any other type does nothing.
    void StartDecoder(int type = 3);
    // Ignored while no decoder is open. The delegate is called on this thread, after the
    // decoder's lock is released.
    void DecodeBuffer(const uint8_t* data, size_t length);
    void StopDecoder();

private:
    // False when the codec would not open.
    bool StartLocked(int type);
    // Fills picture with the converted picture, if one is delivered; note: a line to log.
    void DecodeLocked(const uint8_t* data, size_t length, std::vector<uint8_t>* picture,
                      const char** note);
    void StopLocked();
    bool PrepareWmv9Locked(const uint8_t* data, int32_t length, int32_t* consumed, const char** note);

    std::atomic<IVideoDecoderExDelegate*> m_delegate{nullptr};
    mutable std::mutex m_mutex;
    int m_inPicWidth = 0;
    int m_inPicHeight = 0;
    int m_frameRate = 0;
    int m_outputFormat = kOutputRGB565;
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_codecCtx = nullptr;
    AVFrame* m_srcFrame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_convertCtx = nullptr;
    int m_dstPixFmt = -1;
    size_t m_outputBufLen = 0;
    bool m_outputInit = false;
    bool m_frameReady = false;
    int m_codecType = 0;
    bool m_codecOpened = false;
    FFMPEG_DEC::Wmv9PrivateData m_wmv9;
};
