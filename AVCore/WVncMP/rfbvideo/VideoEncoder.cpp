/*
 * Turns a screen rectangle into one compressed frame and writes it to the viewer behind a length
 * and a header byte. writeRect drives the work: ensureCodec keeps or reopens the codec,
 * convertPicture fills the I420 buffer, keyFrameDue picks the frame kind, and the output stream is
 * touched only once compression has succeeded. ensureCodec has to come before convertPicture,
 * which relies on the converter, the I420 buffer and m_pf that it sets up. Codec, converter and
 * I420 buffer are made for one picture size and are dropped together.
 */
#include "rfbvideo/VideoEncoder.h"

#include "rfbvideo/FrameRateMeter.h"
#include "rfbvideo/VideoParameters.h"

#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "wbase/WClock.h"

#include <climits>
#include <new>

namespace rfb {

namespace {

LogWriter vlog("VideoEncoder");
FrameRateMeter g_rate("enc framerate[%d]");

// Whatever the codec makes of the picture goes behind this one header byte.
constexpr uint32_t kFrameCapacity = VideoEncoder::kMaxPayload - 1;

} // namespace

VideoEncoder::VideoEncoder(SMsgWriter* writer) : Encoder(writer) {}

VideoEncoder::~VideoEncoder() = default;

// Also cleans up after a half-finished ensureCodec, when the codec is not open yet; Reset then has
// nothing to stop. m_output stays, as its size does not depend on the picture.
void VideoEncoder::closeCodec()
{
    m_codec.Reset();
    m_converter.reset();
    m_i420.reset();
}

bool VideoEncoder::ensureCodec(const Opening& o)
{
    // The frame rate is left out of this comparison, so a new value is picked up only when
    // something else causes an opening.
    if (m_codec.IsOpen() &&
        (o.width != m_nWidth || o.height != m_nHeight || o.quality != m_nQuality ||
         o.codecId != m_nCodecId || !o.pf.equal(m_pf)))
        closeCodec();
    if (m_codec.IsOpen())
        return true;

    const BitmapInfoHeader rgb = RgbFormat(o.width, o.height, o.pf);
    const BitmapInfoHeader i420 = I420Format(o.width, o.height);
    m_converter = MakeConverter(rgb, i420);
    if (!m_converter) {
        vlog.error("TImage_Convert_SetFormat failed.\n");
        return false;
    }
    m_i420.reset(new (std::nothrow) uint8_t[I420Bytes(o.width, o.height)]);
    if (!m_i420) {
        closeCodec();
        return false;
    }
    const Video_Encoder_Param param = VideoOpenParameters(o.codecId, o.quality, o.frameRate);
    m_codec = EncoderHandle(VIDEO_Encode_StartCompress(&param, &i420));
    if (!m_codec.IsOpen()) {
        vlog.error("failed to create video encoder,width = %d,height = %d,bitcount = %d,"
                   "codec = %d,quality = %d.\n",
                   o.width, o.height, o.pf.bpp, o.codecId, o.quality);
        closeCodec();
        return false;
    }
    // Recorded only after a successful opening. While the codec is closed these values are not
    // compared, so stale ones do no harm.
    m_nWidth = o.width;
    m_nHeight = o.height;
    m_nCodecId = o.codecId;
    const uint8_t opened = VIDEO_GetCodecType(m_codec.Funcs(), m_codec.Codec());
    // An answer of 255 is taken as no codec type, and the requested identifier is sent instead.
    m_nSentCodecId = opened == 255 ? o.codecId : opened;
    m_pf = o.pf;
    m_nQuality = o.quality;
    vlog.info("create video encoder,width = %d,height = %d,bitcount = %d,codec = %d,"
              "quality = %d.\n",
              o.width, o.height, o.pf.bpp, o.codecId, o.quality);
    return true;
}

bool VideoEncoder::convertPicture(const Rect& area, ImageGetter* ig)
{
    const int w = area.width();
    const int h = area.height();
    const int bytesPerPixel = m_pf.bpp / 8;
    // A framebuffer in the viewer's format, as wide as the picture, is converted where it
    // lies; otherwise the pixels are taken into the writer's scratch buffer first. (The
    // converter reads packed pixels in rows of exactly the picture's width.)
    int stride = 0;
    const uint8_t* pixels = ig->getPixelsInPlace(area, &stride);
    // The stride is compared in pixels: an 800-pixel-wide area in rows of 1920 pixels has to be
    // copied, or the converter would read the wrong pixels from the second row on.
    if (!pixels || stride != w) {
        int nPixels = 0;
        uint8_t* buffer = writer->getImageBuf(w * h, w * h, &nPixels);
        if (!buffer || nPixels < w * h) {
            vlog.error("failed to getImageBuf.\n");
            return false;
        }
        ig->getImage(buffer, area, w);
        pixels = buffer;
    }
    const size_t length = static_cast<size_t>(w) * h * bytesPerPixel;
    TImage_Convert_Convert(m_converter.get(), pixels, static_cast<uint32_t>(length),
                           w * bytesPerPixel, m_i420.get(), w);
    return true;
}

bool VideoEncoder::keyFrameDue()
{
    // Wrap example: a last key frame at 4294967000 and a clock now at 15000 differ by 15296, which
    // is above 14999, so a key frame is due.
    const uint32_t now = WBASELIB::GetMilliseconds();
    const bool forced = VideoParameters::forceKeyFrame;
    if (forced)
        VideoParameters::forceKeyFrame.setParam(false);
    // Unsigned 32-bit difference: the millisecond clock wraps.
    return forced || now - static_cast<uint32_t>(m_lastKeyFrameMs) > kKeyFrameIntervalMs;
}

bool VideoEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual)
{
    const PixelFormat& pf = writer->getConnParams()->pf();
    if (!pf.trueColour || (pf.bpp != 16 && pf.bpp != 32))
        return false;
    // Each parameter is read once per frame: the host may change them meanwhile.
    const Opening opening{r.width() / 8 * 8,           r.height() / 8 * 8,
                          VideoParameters::codecID,    VideoParameters::qualityLevel,
                          VideoParameters::frameRate, pf};
    // An area under 8 pixels wide or high has no picture to send; one beyond the int range
    // of the scratch buffer cannot be taken.
    if (opening.width == 0 || opening.height == 0 ||
        static_cast<long long>(opening.width) * opening.height > INT_MAX / 4)
        return false;
    if (!ensureCodec(opening))
        return false;
    // Made on the first frame at the largest payload size and reused for later frames, including
    // after the codec is reopened.
    if (!m_output)
        m_output.reset(new (std::nothrow) uint8_t[kMaxPayload]);
    if (!m_output)
        return false;

    // The area keeps the top left corner and loses up to 7 pixels at the right and bottom: 1366 x
    // 768 is sent as 1360 x 768, and the caller learns this through actual.
    const Rect area(r.tl.x, r.tl.y, r.tl.x + opening.width, r.tl.y + opening.height);
    if (!convertPicture(area, ig))
        return false;

    VideoEncodeFrame frame{};
    frame.pIn = m_i420.get();
    frame.nInLen = static_cast<uint32_t>(I420Bytes(opening.width, opening.height));
    // The codec writes from the second byte on, leaving the first for the header, so header and
    // frame go out in one write.
    frame.pOut = m_output.get() + 1;
    frame.nOutLen = kFrameCapacity;
    frame.bKeyFrame = keyFrameDue() ? 1 : 0;
    // nOutLen goes in as the room available and is read back as the frame's length, so it is
    // checked against the capacity before use.
    if (!VIDEO_Encode_Compress(m_codec.Funcs(), m_codec.Codec(), &frame) ||
        frame.nOutLen > kFrameCapacity) {
        vlog.error("failed to compress video.\n");
        return false;
    }
    if (frame.nOutLen >= kHugeFrame)
        vlog.debug("VIDEO_Encode_Compress,huge frame,frame len = %d.\n",
                   static_cast<int>(frame.nOutLen));
    // Stamped only after compression succeeded, so a key frame that was due by time and failed is
    // still due at the next frame.
    if (frame.bKeyFrame)
        m_lastKeyFrameMs = WBASELIB::GetMilliseconds();
    // Codec in the high four bits, key frame flag in the lowest: a key frame of codec 3 gives
    // 0x31, and VideoDecoder shifts right by 4 to get 3 back.
    m_output[0] = static_cast<uint8_t>((m_nSentCodecId << 4) | (frame.bKeyFrame ? 1 : 0));
    g_rate.Frame(&m_nFrames, vlog);

    // At most kFrameCapacity + 1, which equals kMaxPayload, the longest payload VideoDecoder
    // accepts.
    const uint32_t payload = frame.nOutLen + 1;
    writer->startRect(area, encodingVideo);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(payload);
    os->writeBytes(m_output.get(), payload);
    writer->endRect();
    if (actual)
        *actual = area;
    return true;
}

} // namespace rfb
