// x264 runs with tune "zerolatency", so every input picture yields its output in the same call
// and the NAL units of one picture are contiguous in x264's buffer.
#include "WVideo/x264/VideoEncoderX264.h"

#include "WVideo/WVideoLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <x264.h>
}

namespace {

struct SpeedRow
{
    const char* preset;
    const char* profile;
};

// The preset trades speed for compression. The profile is an upper limit on the coding tools, so
// naming a higher one does not switch its features on. Level 0 and levels above 8 take the default
// row.
SpeedRow SpeedFor(int level)
{
    switch (level) {
    case 1: return {"ultrafast", "baseline"};
    case 2:
    case 3: return {"superfast", "main"};
    case 4: return {"veryfast", "high"};
    case 5:
    case 6: return {"faster", "high10"};
    case 7:
    case 8: return {"fast", "high422"};
    default: return {"medium", "high444"};
    }
}

// Replaces x264's default logger, which writes to stderr.
void DiscardX264Log(void*, int, const char*, va_list) {}

// Higher quality means a lower quantiser: 100 gives 1, 80 gives 11 and 10 gives 46. The integer
// division makes neighbouring qualities share a value, such as 99 and 100.
int QpFromQuality(int quality)
{
    return (100 - quality) / 2 + 1;
}

} // namespace

CVideoEncoderX264::~CVideoEncoderX264()
{
    // During destruction the virtual call resolves to this class's own Close.
    Close();
}

// The defaults and the preset fill the whole record, so they must come first; the settings
// assigned after them would otherwise be overwritten. A false return can leave the record half
// filled.
bool CVideoEncoderX264::BuildParams(const Video_Encoder_Param& p, int width, int height,
                                    x264_param_t* out)
{
    x264_param_default(out);
    const SpeedRow speed = SpeedFor(p.nSpeedLevel);
    if (x264_param_default_preset(out, speed.preset, "zerolatency") < 0)
        return false;
    x264_param_apply_fastfirstpass(out);
    if (x264_param_apply_profile(out, speed.profile) < 0)
        return false;
    out->i_slice_max_size = p.nSliceMaxSize;
    out->b_opencl = 0;
    // Rate control goes by the frame rate alone, as EncodePicture sets no timestamps on its
    // pictures.
    out->b_vfr_input = 0;
    const int fps = std::max(p.nFrameRate, 1);
    out->i_fps_num = out->i_timebase_num = static_cast<uint32_t>(fps) * 1000;
    out->i_fps_den = out->i_timebase_den = 1000;
    out->i_frame_total = 0;
    out->i_keyint_min = p.nFrameRate;
    // The longest key frame distance is kept from falling below the shortest one set above.
    out->i_keyint_max = std::max(p.nFrameRate, p.nKeyFrameInterval);
    out->i_log_level = X264_LOG_INFO;
    out->pf_log = DiscardX264Log;
    out->i_width = width;
    out->i_height = height;
    switch (p.nEncoderMode) {
    case 0:
        out->rc.i_rc_method = X264_RC_CRF;
        out->rc.f_rate_tolerance = 0.1f;
        out->rc.i_qp_constant = out->rc.i_qp_min = QpFromQuality(p.nVBRQuality);
        out->rc.i_qp_step = 2;
        break;
    case 1:
        out->rc.i_rc_method = X264_RC_ABR;
        out->rc.f_rate_tolerance = 0.1f;
        // x264 takes kilobits per second, while our parameter is in bits.
        out->rc.i_bitrate = p.nBitRate / 1000;
        break;
    case 2:
        // The quantiser stays fixed while this instance runs, which is why Open pairs this mode
        // with a corrector and quality changes go through Reconfigure.
        out->rc.i_rc_method = X264_RC_CQP;
        out->rc.i_qp_constant = QpFromQuality(p.nVBRQuality);
        break;
    default:
        break;
    }
    return true;
}

bool CVideoEncoderX264::Open(const BitmapInfoHeader& format, const Video_Encoder_Param& param)
{
    const uint32_t c = format.biCompression;
    // Checked before any member changes, so an unsupported layout leaves an already open encoder
    // running.
    if (c != kFourCC_I420 && c != kFourCC_IYUV && c != kFourCC_YV12)
        return false;
    m_format = format;
    m_param = param;
    // Close also drops the corrector, so it has to run before the new one is made.
    Close();
    if (param.nEncoderMode == 2) {
        m_corrector = std::make_unique<CBitrateCorrector>(
            format.biWidth, std::abs(format.biHeight), param.nBitRate, param.nFrameRate);
        // In this mode the curve's quality for the target bitrate replaces the caller's value
        // before x264 is opened.
        m_param.nVBRQuality = m_corrector->Quality();
    }
    const bool opened = OpenX264();
    WVIDEO_LOG("Open X264 Encoder,Width = %d,Height = %d,BitCount = %d,Compression = %d,"
               "EncoderMode = %d,Bitrate = %d,VBRQuality = %d.\n",
               format.biWidth, format.biHeight, format.biBitCount,
               static_cast<int>(format.biCompression), param.nEncoderMode, param.nBitRate,
               param.nVBRQuality);
    // The layout travels with each picture rather than in the x264 parameters. IYUV is the same
    // layout as I420; YV12 has its two chroma planes swapped.
    m_csp = c == kFourCC_YV12 ? X264_CSP_YV12 : X264_CSP_I420;
    return opened;
}

bool CVideoEncoderX264::OpenX264()
{
    x264_param_t params;
    // A bitmap height may be negative to mark the row order, while x264 needs the plain size.
    if (!BuildParams(m_param, m_format.biWidth, std::abs(m_format.biHeight), &params))
        return false;
    m_x264 = x264_encoder_open(&params);
    if (!m_x264)
        return false;
    x264_encoder_parameters(m_x264, &params);
    return true;
}

// Reports what the running instance uses, which can differ from what BuildParams asked for because
// x264 adjusts settings on opening.
bool CVideoEncoderX264::GetEffectiveParams(x264_param_t* out) const
{
    if (!m_x264 || !out)
        return false;
    x264_encoder_parameters(m_x264, out);
    return true;
}

// Closes x264 directly instead of calling Close, so the corrector and its window counts survive.
// If the reopen fails, m_x264 stays null and later pictures fail in EncodePicture.
bool CVideoEncoderX264::Reconfigure(const Video_Encoder_Param& param)
{
    m_param = param;
    if (!m_x264)
        return false;
    x264_encoder_close(m_x264);
    m_x264 = nullptr;
    // A fresh x264 instance starts with an IDR picture, so the stream stays decodable.
    m_forceIdr = false;
    return OpenX264();
}

// Two fields work both ways: bKeyFrame brings a key frame request and returns whether an IDR came
// out, and nOutLen brings the buffer's capacity and returns the bytes written.
bool CVideoEncoderX264::EncodePicture(VideoEncodeFrame& frame)
{
    const bool forceKey = frame.bKeyFrame != 0 || m_forceIdr;
    frame.bKeyFrame = 0;
    if (!m_x264)
        return false;
    const int width = m_format.biWidth;
    const int height = std::abs(m_format.biHeight);
    // Computed in 64 bits so that large dimensions do not overflow. A 320 x 240 picture needs
    // 76800 + 2 * 19200 = 115200 bytes.
    const uint64_t lumaBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const uint64_t chromaBytes = lumaBytes / 4;
    // The input must hold the whole picture; x264 would read past a short one.
    if (!frame.pIn || frame.nInLen < lumaBytes + 2 * chromaBytes) {
        WVIDEO_LOG("ERR:CVideoEncoderX264::Compress input of %u bytes is shorter than the "
                   "picture.\n", frame.nInLen);
        return false;
    }
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = m_csp;
    in.img.i_plane = 3;
    in.img.i_stride[0] = width;
    in.img.i_stride[1] = in.img.i_stride[2] = width / 2;
    // x264's plane pointers are not const, but the encoder only reads the input picture.
    uint8_t* base = const_cast<uint8_t*>(frame.pIn);
    in.img.plane[0] = base;
    in.img.plane[1] = base + lumaBytes;
    in.img.plane[2] = base + lumaBytes + chromaBytes;
    if (forceKey)
        in.i_type = X264_TYPE_IDR;

    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    x264_picture_t out;
    x264_picture_init(&out);
    const int n = x264_encoder_encode(m_x264, &nals, &nalCount, &in, &out);
    // The capacity must be saved before the field is reused for the result.
    const uint32_t capacity = frame.nOutLen;
    frame.nOutLen = 0;
    if (n > 0 && nalCount > 0) {
        if (!frame.pOut || static_cast<uint32_t>(n) > capacity) {
            // A cut picture would corrupt every picture that refers to it: drop it whole
            // and restart the stream at the next one.
            WVIDEO_LOG("ERR:CVideoEncoderX264::Compress picture of %d bytes exceeds the output "
                       "capacity of %u bytes, dropped.\n", n, capacity);
            m_forceIdr = true;
            return false;
        }
        std::memcpy(frame.pOut, nals[0].p_payload, static_cast<size_t>(n));
        frame.nOutLen = static_cast<uint32_t>(n);
    }
    // The request is cleared only once an IDR has really been produced, so a failed attempt keeps
    // it for the next picture.
    if (out.i_type == X264_TYPE_IDR)
        m_forceIdr = false;
    frame.bKeyFrame = out.i_type == X264_TYPE_IDR ? 1 : 0;
    // x264_picture_init leaves the type at 0, and it stays so when no picture came out.
    return out.i_type != 0;
}

// A skipped or failed picture also returns true; the caller recognises it by an output length of
// zero.
bool CVideoEncoderX264::Compress(VideoEncodeFrame& frame)
{
    if (m_corrector && m_corrector->FarOver()) {
        // The window already carries twice its budget: this picture is not coded at all.
        frame.nOutLen = 0;
        frame.bKeyFrame = 0;
    } else if (!EncodePicture(frame)) {
        // An early failure leaves the caller's buffer capacity in this field, which AddFrame below
        // would count as encoded bytes.
        frame.nOutLen = 0;
    }

    // Skipped pictures are fed in too, as zero bytes; without them the window would never end and
    // FarOver would stay set. Comparing the quality avoids a needless reopen, which would cost an
    // IDR picture.
    if (m_corrector && m_corrector->AddFrame(frame.nOutLen) &&
        m_corrector->Quality() != m_param.nVBRQuality) {
        Video_Encoder_Param p = m_param;
        p.nVBRQuality = m_corrector->Quality();
        if (Reconfigure(p))
            WVIDEO_LOG("INF:CVideoEncoderX264::Compress Adjust X264 Encoder ABRQuality "
                       "Success,Quality[%d].\n", p.nVBRQuality);
        else
            WVIDEO_LOG("ERR:CVideoEncoderX264::Compress Adjust X264 Encoder ABRQuality "
                       "Failed,Quality[%d].\n", p.nVBRQuality);
    }
    return true;
}

// May be called repeatedly. The format and parameters are kept, but the corrector's history is
// lost.
void CVideoEncoderX264::Close()
{
    if (m_x264) {
        x264_encoder_close(m_x264);
        m_x264 = nullptr;
    }
    m_corrector.reset();
}
