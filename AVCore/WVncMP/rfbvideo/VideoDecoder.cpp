#include "rfbvideo/VideoDecoder.h"

#include "rfbvideo/FrameRateMeter.h"
#include "rfbvideo/VideoEncoder.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace rfb {

namespace {

LogWriter videoDecLog("VideoDecoder");
FrameRateMeter g_decodeRate("dec framerate[%d]");

// The piece the own frame buffer grows by while the frame trickles in.
constexpr size_t kReadChunk = 65536;

} // namespace

VideoDecoder::VideoDecoder(CMsgReader* reader) : Decoder(reader) {}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::closeDecoder()
{
    m_codec.Reset();
    m_converter.reset();
    m_picture.reset();
    m_nPictureBytes = 0;
}

uint8_t* VideoDecoder::pictureBuffer(size_t bytes)
{
    // Made when the first picture of this size has decoded, so that a server announcing a large
    // rectangle costs nothing until it really sends one; every byte is written by the
    // conversion, so it is not cleared first.
    if (!m_picture || m_nPictureBytes != bytes) {
        m_picture.reset();
        m_nPictureBytes = 0;
        m_picture.reset(new (std::nothrow) uint8_t[bytes]);
        if (!m_picture)
            return nullptr;
        m_nPictureBytes = bytes;
    }
    return m_picture.get();
}

bool VideoDecoder::ensureDecoder(int codecId, int width, int height, const PixelFormat& pf)
{
    if (m_codec.IsOpen() &&
        (codecId != m_nCodecId || width != m_nWidth || height != m_nHeight || !pf.equal(m_pf)))
        closeDecoder();
    if (m_codec.IsOpen())
        return true;

    const BitmapInfoHeader i420 = I420Format(width, height);
    m_converter = MakeConverter(i420, RgbFormat(width, height, pf));
    if (!m_converter) {
        videoDecLog.error("TImage_Convert_SetFormat failed");
        return false;
    }
    m_codec = DecoderHandle(VIDEO_Decode_StartDecompress(static_cast<uint32_t>(codecId), &i420));
    if (!m_codec.IsOpen()) {
        videoDecLog.error("VIDEO_Decode_StartDecompress failed");
        closeDecoder();
        return false;
    }
    m_nCodecId = codecId;
    m_nWidth = width;
    m_nHeight = height;
    m_pf = pf;
    videoDecLog.info("VIDEO_Decode_StartDecompress success,code = %d,width = %d,height = %d,bpp = %d",
              codecId, width, height, pf.bpp);
    return true;
}

const uint8_t* VideoDecoder::frameBytes(rdr::InStream* is, size_t length, bool* inPlace)
{
    *inPlace = is->avail() >= length;
    if (*inPlace)
        return is->getptr();
    m_frame.clear();
    while (m_frame.size() < length) {
        const size_t n = is->check(1, std::min(length - m_frame.size(), kReadChunk));
        m_frame.insert(m_frame.end(), is->getptr(), is->getptr() + n);
        is->setptr(is->getptr() + n);
    }
    return m_frame.data();
}

void VideoDecoder::readRect(const Rect& r, CMsgHandler* handler)
{
    m_handler = handler;
    rdr::InStream* is = reader->getInStream();
    const uint32_t length = is->readU32();
    if (length > VideoEncoder::kMaxPayload) {
        videoDecLog.error("Video rectangle %dx%d at %d,%d: payload length %u above %u", r.width(),
                   r.height(), r.tl.x, r.tl.y, length, VideoEncoder::kMaxPayload);
        throw rdr::BadDataException("Video rectangle payload too long");
    }
    const PixelFormat pf = handler->cp.pf();
    if ((pf.bpp != 16 && pf.bpp != 32) || length <= 1) {
        is->skip(length);
        return;
    }
    const int codecId = is->readU8() >> 4;
    const size_t frameLength = length - 1;
    const int w = r.width();
    const int h = r.height();
    // The reader keeps rectangles inside the framebuffer, whose size it bounds; an empty one
    // has no picture, and one larger than any codec level allows no decoder is opened for.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kVideoMaxPicturePixels) {
        videoDecLog.error("Video rectangle %dx%d at %d,%d is larger than a video picture can be", w, h,
                   r.tl.x, r.tl.y);
        is->skip(frameLength);
        return;
    }
    if (w <= 0 || h <= 0 || !ensureDecoder(codecId, w, h, pf)) {
        is->skip(frameLength);
        return;
    }

    // The decoded picture goes into the reader's scratch buffer: a viewer pixel takes at
    // least 2 bytes, so w x h pixels hold the 4:2:0 picture.
    const size_t i420Bytes = I420Bytes(w, h);
    const int bytesPerPixel = pf.bpp / 8;
    const int required = static_cast<int>((i420Bytes + bytesPerPixel - 1) / bytesPerPixel);
    int nPixels = 0;
    uint8_t* decoded = reader->getImageBuf(required, required, &nPixels);
    if (!decoded || nPixels < required) {
        videoDecLog.error("getImageBuf failed.");
        is->skip(frameLength);
        return;
    }

    bool inPlace = false;
    const uint8_t* frame = frameBytes(is, frameLength, &inPlace);
    VideoDecodeFrame record{};
    record.pIn = frame;
    record.nInLen = static_cast<int32_t>(frameLength);
    record.pOut = decoded;
    record.nOutLen = static_cast<int32_t>(i420Bytes);
    const bool ok = VIDEO_Decode_Decompress(m_codec.Funcs(), m_codec.Codec(), &record);
    if (inPlace)
        is->skip(frameLength);
    // A decoder that delivered no picture, or one of another size, leaves nothing to draw.
    if (!ok || record.nOutLen != static_cast<int32_t>(i420Bytes)) {
        videoDecLog.error("VIDEO_Decode_Decompress failed");
        return;
    }
    uint8_t* picture = pictureBuffer(static_cast<size_t>(w) * h * bytesPerPixel);
    if (!picture) {
        videoDecLog.error("no memory for a %dx%d picture", w, h);
        return;
    }
    TImage_Convert_Convert(m_converter.get(), decoded, static_cast<uint32_t>(i420Bytes), w,
                           picture, w * bytesPerPixel);
    g_decodeRate.Frame(&m_nFrames, videoDecLog);
    handler->imageRect(r, picture);
}

} // namespace rfb
