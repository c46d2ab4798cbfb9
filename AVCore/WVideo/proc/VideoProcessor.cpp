/*
 * Runs one camera stream from captured frame to encoder. WriteVideoSample filters frames on the
 * capture thread and queues them, and Handle then takes each queued frame through conversion,
 * rotation, text, raw callback and scaling before pushing it to m_encoder. The setters feed
 * m_scale and pass its answer through SetEncoderParam, which remembers what the encoder was last
 * given. SetParam has to succeed before frames get through, because it sets the input size and the
 * formats that PrepareFrame copies into a FrameJob. Setters nest their locking of m_lock, so that
 * lock must be recursive.
 */
#include "WVideo/proc/VideoProcessor.h"

#include "WVideo/WVideoLog.h"

#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace WVideo {

namespace {

// RGB bitmaps with a positive height store their bottom row first, so SetParam counts these
// layouts as one flip when it works out the picture's orientation.
bool IsRgbCompression(uint32_t compression)
{
    return compression == kBiRgb || compression == kBiBitFields || compression == kFourCC_RGB5 ||
           compression == kFourCC_RGB6;
}

// One byte of luma and half a byte of chroma per pixel: 1280 x 720 gives 1,382,400. The product is
// taken in 32 bits before the division, which is why SetParam bounds three bytes per pixel to that
// range.
uint32_t I420Size(int32_t width, int32_t height)
{
    return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3 / 2;
}

// Width and height must already be set in the format, since the image size is computed from them.
void MakeI420(BitmapInfoHeader* format)
{
    format->biPlanes = 3;
    format->biBitCount = 12;
    format->biCompression = kFourCC_I420;
    format->biSizeImage = I420Size(format->biWidth, format->biHeight);
}

// The three planes of a 4:2:0 picture laid out as Y, then U, then V.
struct Planes
{
    // For 640 x 480, U starts at byte 307,200 and V at 384,000. Callers use half of stride for the
    // chroma rows, which matches this layout only when width and height are even.
    Planes(uint8_t* base, int32_t width, int32_t height)
        : y(base), u(base + static_cast<size_t>(width) * height),
          v(u + static_cast<size_t>(width) * height / 4), stride(width)
    {
    }
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int stride;
};

} // namespace

CVideoProcessor::CVideoProcessor(int32_t streamId, void* user, VideoEncodedCallback callback, TickSource tick)
    : CFrameQueueThread(kInputBuffers, kInputBufferSize), m_nStreamId(streamId), m_tick(tick), m_encoder(streamId, user, callback, tick), m_inputRate(tick)
{
    m_scale.SetStreamId(streamId);
}

// The processing thread calls this class's Handle and uses its members, so it has to be stopped
// while they still exist, before the base destructor runs.
CVideoProcessor::~CVideoProcessor()
{
    Stop();
}

// The encoder thread starts first because the processing thread pushes its finished frames to it.
bool CVideoProcessor::Start(bool, long)
{
    if (!m_encoder.Start()) {
        WVIDEO_LOG("ERR:CVideoProcessor::Start stmid[%d] Start encode thread failed.\n", m_nStreamId);
        return false;
    }
    return StartQueue();
}

// The order matters: the processing thread feeds the encoder, so it ends first, and the buffers
// can be freed only once Handle, which uses them outside m_lock, can no longer run.
void CVideoProcessor::Stop()
{
    StopQueue();
    m_encoder.Stop();
    ReleaseResources();
}

// Clearing m_param and m_encoderFormat makes the next SetParam look like a change, so the encoder
// is configured again after a restart. With m_nInputSize at 0, WriteVideoSample turns away
// non-empty frames until then. The raw callback and the state of m_scale are kept.
void CVideoProcessor::ReleaseResources()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_text.Clear();
    TImage_Convert_Destroy(&m_pConverter);
    m_pConverter = nullptr;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_buffer1);
    std::vector<uint8_t>().swap(m_buffer2);
    m_nBufferSize = 0;
    m_param = {};
    m_bDeinterlace = m_bDenoise = m_bNeedConvert = m_bConverterUsable = false;
    m_nRotation = 0;
    m_input = m_converted = m_processed = m_encoderFormat = {};
    m_nInputSize.store(0);
}

// Returns false only when no converter object could be created. A layout the converter refuses
// still returns true and is reported through m_bConverterUsable, so the caller has to check both.
// An existing converter is reused with the new format, and m_input must be set before the call.
bool CVideoProcessor::CreateImgConverter(const BitmapInfoHeader& converted, bool flip)
{
    if (!m_pConverter) {
        m_pConverter = TImage_Convert_Create();
        if (!m_pConverter) {
            WVIDEO_LOG("ERR:CVideoProcessor::CreateImgConverter stmid[%d] TImage_Convert_Create Fail!\n",
                       m_nStreamId);
            return false;
        }
    }
    m_bConverterUsable = TImage_Convert_SetFormat(m_pConverter, &m_input, &converted, flip);
    if (!m_bConverterUsable)
        WVIDEO_LOG("ERR:CVideoProcessor::CreateImgConverter stmid[%d] TImage_Convert_SetFormat,input "
                   "compression = %u.\n",
                   m_nStreamId, m_input.biCompression);
    return true;
}

// Works out the formats in the order a frame passes through them: input, converted, processed
// (after rotation), encoder (after scaling). The early refusals leave the previous settings
// untouched, whereas a converter failure comes after m_input has been replaced and therefore
// clears the encoder state.
bool CVideoProcessor::SetParam(uint32_t profile, const BitmapInfoHeader& input, int32_t frameRate, bool denoise,
                               bool deinterlace, bool vflip, const Video_Encoder_Param& param)
{
    BitmapInfoHeader encoderFormat{};
    Video_Encoder_Param encoderParam{};
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // The 4:2:0 planes are addressed with halved strides: odd sizes would be read past
        // their end.
        if (input.biWidth == 0 || input.biHeight == 0 || frameRate <= 0 || (input.biWidth & 1) ||
            (input.biHeight & 1))
            return false;
        // Buffer sizes are 32-bit: three bytes a pixel must fit.
        const uint64_t pixels = static_cast<uint64_t>(std::abs(static_cast<int64_t>(input.biWidth))) *
                                static_cast<uint64_t>(std::abs(static_cast<int64_t>(input.biHeight)));
        // A picture of 40000 x 40000 needs 4,800,000,000 bytes, above 4,294,967,295, and is
        // refused. The test also rejects a width or height of -2147483648, whose absolute value
        // the 32-bit std::abs calls below could not represent.
        if (pixels * 3 > UINT32_MAX)
            return false;
        m_inputRate.SetFrameRate(frameRate);
        m_bDenoise = denoise;
        m_bDeinterlace = deinterlace;

        const bool negativeHeight = input.biHeight < 0;
        m_input = input;
        // The sign of the height is kept in negativeHeight for the flip decision; the sign of the
        // width is dropped.
        m_input.biWidth = std::abs(input.biWidth);
        m_input.biHeight = std::abs(input.biHeight);
        // Atomic because WriteVideoSample reads it without m_lock. Frames of the old size may
        // still be queued at this point, which is why PrepareFrame checks the length again.
        m_nInputSize.store(m_input.biSizeImage);

        bool planar = TImage_GetI420Format(&m_input, &m_converted);
        int32_t rotation = param.nRotation;
        if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270)
            rotation = 0;
        // Rotation reads separate U and V planes in I420 order, so any other input, even another
        // planar layout, has to go through the converter first.
        if (rotation != 0 && m_input.biCompression != kFourCC_I420) {
            MakeI420(&m_converted);
            planar = false;
        }
        // Each condition turns the picture upside down once, and two of them cancel out. RGB with
        // a positive height and no vflip gives 0 ^ 0 ^ 1, a flip; RGB with a negative height gives
        // 1 ^ 0 ^ 1, none. A flip forces conversion even for planar input, as it is done by the
        // converter.
        const bool flip = negativeHeight ^ vflip ^ IsRgbCompression(m_input.biCompression);
        m_bNeedConvert = !planar || flip;
        if (m_bNeedConvert) {
            if (!CreateImgConverter(m_converted, flip)) {
                WVIDEO_LOG("ERR:CVideoProcessor::SetParam stmid[%d] CreateImgConverter failed\n", m_nStreamId);
                m_bConverterUsable = false;
            }
            if (!m_bConverterUsable) {
                // Nothing is encoded until a good format comes; the encoder then reopens, so the
                // stream resumes with a key frame.
                m_encoderFormat = {};
                m_param = {};
                return false;
            }
        } else {
            TImage_Convert_Destroy(&m_pConverter);
            m_pConverter = nullptr;
            m_bConverterUsable = false;
        }

        BitmapInfoHeader processed = m_converted;
        // A quarter turn makes 1280 x 720 into 720 x 1280. The image size stays valid because the
        // pixel count is the same.
        if (rotation == 90 || rotation == 270)
            std::swap(processed.biWidth, processed.biHeight);
        if (std::memcmp(&processed, &m_processed, sizeof(processed)) != 0)
            m_text.SetFormat(processed);
        m_processed = processed;

        m_scale.SetProfile(profile);
        // The scaler gets the size after rotation, so the encoder size follows the aspect ratio of
        // the turned picture. A negative bitrate is passed as 0.
        m_scale.SetUserEncParam({static_cast<uint16_t>(processed.biWidth), static_cast<uint16_t>(processed.biHeight),
                                 static_cast<uint16_t>(frameRate), static_cast<uint32_t>(std::max(param.nBitRate, 0))});
        VideoScaleParam out;
        m_scale.GetOutParam(&out);

        m_nRotation = rotation;
        encoderParam = param;
        encoderParam.nRotation = rotation;
        encoderFormat = processed;
        ApplyScaleOutput(out, &encoderParam, &encoderFormat);
        if (out.width != processed.biWidth || out.height != processed.biHeight)
            WVIDEO_LOG("INF:CVideoProcessor::SetParam video resize, stmid[%d] input w[%d] h[%d], resize w[%d] "
                       "h[%d].\n",
                       m_nStreamId, processed.biWidth, processed.biHeight, out.width, out.height);
        // Called with m_lock already held, and SetEncoderParam takes it again.
        SetEncoderParam(encoderFormat, encoderParam);
        WVIDEO_LOG("INF:CVideoProcessor::SetParam success, stmid[%d] w[%d] h[%d] fr[%d] denoise[%d] "
                   "deinterface[%d] vflip[%d].\n",
                   m_nStreamId, m_input.biWidth, m_input.biHeight, frameRate, denoise, deinterlace, vflip);
    }
    // m_scale reports range changes to m_notices while m_lock is held. They are delivered here,
    // after the block has released it, so that the listener can call back into this object.
    DeliverNotices();
    return true;
}

// Replaces just the size, frame rate and bitrate, and leaves the other fields as the caller filled
// them. At 12 bits per pixel, 640 x 360 gives an image size of 345,600.
void CVideoProcessor::ApplyScaleOutput(const VideoScaleParam& out, Video_Encoder_Param* param,
                                       BitmapInfoHeader* format) const
{
    format->biWidth = out.width;
    format->biHeight = out.height;
    format->biSizeImage = static_cast<uint32_t>(format->biBitCount) * out.width * out.height / 8;
    param->nFrameRate = out.frameRate;
    param->nBitRate = static_cast<int32_t>(out.bitRate);
}

// Stores the new values and calls the encoder only if something differs, so repeating the same
// settings does not disturb it. When either part changes, both are sent, which keeps format and
// parameters consistent.
bool CVideoProcessor::SetEncoderParam(const BitmapInfoHeader& format, const Video_Encoder_Param& param)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // The comparison is bytewise, so the structures must hold plain values; a difference in
    // padding would merely cause an extra update.
    const bool formatChanged = std::memcmp(&format, &m_encoderFormat, sizeof(format)) != 0;
    const bool paramChanged = std::memcmp(&param, &m_param, sizeof(param)) != 0;
    if (formatChanged)
        m_encoderFormat = format;
    if (paramChanged)
        m_param = param;
    if (formatChanged || paramChanged)
        m_encoder.SetParam(m_encoderFormat, m_param);
    WVIDEO_LOG("INF:CVideoProcessor::SetEncoderParam stmid[%d] w[%d] h[%d] denoise[%d] deinterlace[%d] encid[%d] "
               "mode[%d] fr[%d] br[%d bps].\n",
               m_nStreamId, format.biWidth, format.biHeight, m_bDenoise, m_bDeinterlace, param.nEncoderID,
               param.nEncoderMode, param.nFrameRate, param.nBitRate);
    return true;
}

// The allowed bitrate is not given to the encoder directly. m_scale turns it into a bitrate, frame
// rate and picture size that fit together, and the encoder is updated if any of them differs from
// what it has now.
bool CVideoProcessor::SetVideoBitRate(uint32_t bitrate)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        WVIDEO_LOG("INF:CVideoProcessor::SetVideoBitRate stmid[%d] ajust video bitrate: last[%d]bps cur "
                   "[%u]bps .\n",
                   m_nStreamId, m_param.nBitRate, bitrate);
        m_scale.SetBitRate(bitrate);
        VideoScaleParam out;
        m_scale.GetOutParam(&out);
        Video_Encoder_Param param = m_param;
        BitmapInfoHeader format = m_encoderFormat;
        bool changed = false;
        if (static_cast<int32_t>(out.bitRate) != param.nBitRate || out.frameRate != param.nFrameRate) {
            param.nBitRate = static_cast<int32_t>(out.bitRate);
            param.nFrameRate = out.frameRate;
            changed = true;
        }
        if (out.width != format.biWidth || out.height != format.biHeight) {
            format.biWidth = out.width;
            format.biHeight = out.height;
            format.biSizeImage = static_cast<uint32_t>(format.biBitCount) * out.width * out.height / 8;
            if (out.width != m_processed.biWidth || out.height != m_processed.biHeight)
                WVIDEO_LOG("INF:CVideoProcessor::SetVideoBitRate stmid[%d] input w[%d] h[%d],resize w[%d] h[%d].\n",
                           m_nStreamId, m_processed.biWidth, m_processed.biHeight, out.width, out.height);
            changed = true;
        }
        if (changed) {
            // The mode stays in m_param, and so goes along with later window size changes, until
            // SetParam or another SetEncoderParam call replaces it.
            param.nEncoderMode = 1;
            SetEncoderParam(format, param);
        }
    }
    DeliverNotices();
    return true;
}

// Compares the scaler's size with the encoder's current one, so window changes that lead to the
// same picture size do not touch the encoder. A new size takes the matching frame rate and bitrate
// with it in one update.
bool CVideoProcessor::AdjustVideoParamByWndSize(uint16_t width, uint16_t height)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_scale.SetWndSize(width, height);
        VideoScaleParam out;
        m_scale.GetOutParam(&out);
        if (out.width != m_encoderFormat.biWidth || out.height != m_encoderFormat.biHeight) {
            BitmapInfoHeader format = m_encoderFormat;
            Video_Encoder_Param param = m_param;
            if (out.width != m_processed.biWidth || out.height != m_processed.biHeight)
                WVIDEO_LOG("INF:CVideoProcessor::AdjustVideoParamByWndSize stmid[%d] input w[%d] h[%d],resize "
                           "w[%d] h[%d].\n",
                           m_nStreamId, m_processed.biWidth, m_processed.biHeight, out.width, out.height);
            ApplyScaleOutput(out, &param, &format);
            SetEncoderParam(format, param);
        }
    }
    DeliverNotices();
    return true;
}

// The encoder's parameters are not recomputed here; the new minimum can affect them the next time
// a setter reads m_scale's output.
bool CVideoProcessor::SetVideoMinBitRate(uint32_t bitrate)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_scale.SetVideoMinBitRate(bitrate);
    }
    DeliverNotices();
    return true;
}

// m_scale is given m_notices rather than the listener itself, because it reports while m_lock is
// held. The target is set first, so that anything reported on attaching already has its receiver.
bool CVideoProcessor::SetAdaptationListener(IBandwidthAdaptationRangeChange* listener)
{
    m_notices.SetTarget(listener);
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_scale.SetListener(listener ? &m_notices : nullptr);
    }
    DeliverNotices();
    return true;
}

// Gives the frame rate and bitrate after scaling, which can differ from those passed to SetParam.
bool CVideoProcessor::GetEncoderParam(Video_Encoder_Param* out)
{
    if (!out)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    *out = m_param;
    return true;
}

// Both values change under one lock, so a frame never pairs one callback with another's user
// pointer. A frame that has already taken its snapshot may still call the old callback after this
// returns, so the old user object must outlive that frame. Null turns the callback off.
void CVideoProcessor::SetRawDataCallback(void* user, VideoRawCallback callback)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_pRawUser = user;
    m_raw = callback;
}

void CVideoProcessor::SetText(const wchar_t* text)
{
    m_text.SetText(text);
}

// Shares text id 0 with SetText3, so a call to either with that id addresses the same text.
void CVideoProcessor::SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y)
{
    SetText3(0, text, color, num, den, x, y);
}

// The fraction becomes a float, for example 1 / 20 gives 0.05; a zero denominator gives 0 instead
// of dividing.
void CVideoProcessor::SetText3(int32_t id, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                               int32_t x, int32_t y)
{
    const float ratio = den != 0 ? static_cast<float>(num) / static_cast<float>(den) : 0.0f;
    m_text.SetText3(id, text, color, x, y, ratio);
}

// Compares the length with the atomic size so that the capture thread need not wait for m_lock,
// which the processing thread holds during conversion. Before the first SetParam the expected size
// is 0 and non-empty frames are refused.
void CVideoProcessor::WriteVideoSample(const uint8_t* data, uint32_t length)
{
    const uint32_t expected = m_nInputSize.load();
    if (!data || length != expected) {
        WVIDEO_LOG("ERR:CVideoProcessor::WriteVideoSample stmid[%d] Invalid video sample size %u,correct size = "
                   "%u.\n",
                   m_nStreamId, length, expected);
        return;
    }
    // Asked after the length check, so a malformed frame does not count towards the rate, and
    // before Queue, so a surplus frame costs no copy.
    if (!m_inputRate.Accept())
        return;
    switch (Queue(data, length)) {
    case QueueResult::Queued:
        break;
    case QueueResult::NoFreeBuffer:
        WVIDEO_LOG("ERR:CVideoProcessor::WriteVideoSample stmid[%d] GetFreeBuffer Fail.\n", m_nStreamId);
        break;
    case QueueResult::NoRoom:
        WVIDEO_LOG("ERR:CVideoProcessor::WriteVideoSample stmid[%d] space is too small[%u>768K].\n", m_nStreamId,
                   length);
        break;
    }
}

void CVideoProcessor::OnThreadEnter()
{
    WVIDEO_LOG("INF:CVideoProcessor::ThreadProcEx,Enter Video Process stmid[%d] Thread[%lu].\n", m_nStreamId,
               static_cast<unsigned long>(pthread_self()));
}

void CVideoProcessor::OnThreadLeave()
{
    WVIDEO_LOG("INF:CVideoProcessor::ThreadProcEx,Leave Video Process stmid[%d] Thread[%lu].\n", m_nStreamId,
               static_cast<unsigned long>(pthread_self()));
}

// The buffers grow together and do not shrink between frames, so a steady format allocates once.
// If either allocation fails, both are released, the current frame is dropped and the next one
// tries again.
bool CVideoProcessor::EnsureBuffers(uint32_t size)
{
    if (m_buffer1.size() >= size && m_buffer2.size() >= size)
        return true;
    try {
        m_buffer1.resize(size);
        m_buffer2.resize(size);
    } catch (const std::bad_alloc&) {
        WVIDEO_LOG("ERR:CVideoProcessor::SetParam stmid[%d] malloc proc buff failed!!\n", m_nStreamId);
        std::vector<uint8_t>().swap(m_buffer1);
        std::vector<uint8_t>().swap(m_buffer2);
        return false;
    }
    return true;
}

// Conversion runs under m_lock because SetParam may reconfigure or destroy the converter. The
// returned pointer, either data or m_buffer1, stays usable after the lock is released: the buffers
// are resized only on this thread and freed after it has ended.
uint8_t* CVideoProcessor::PrepareFrame(uint8_t* data, uint32_t length, FrameJob* job, uint32_t* frameLength)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (length != m_input.biSizeImage) {
        WVIDEO_LOG("ERR:CVideoProcessor::ProcessData stmid[%d] invalid video sample size %u,correct size = %u.\n",
                   m_nStreamId, length, m_input.biSizeImage);
        return nullptr;
    }
    // Two buffers of three bytes per input pixel, or the encoder picture when that is larger
    // (the scaling may enlarge a small picture).
    const uint32_t need = std::max({static_cast<uint32_t>(m_input.biWidth) * static_cast<uint32_t>(m_input.biHeight) * 3,
                                    m_encoderFormat.biSizeImage, m_converted.biSizeImage});
    // A 640 x 480 input enlarged to 1280 x 720 needs the largest of 921,600, 1,382,400 and 460,800
    // bytes, so 1,382,400. The encoder width is 0 when no usable format is set, and the frame is
    // then dropped.
    if (need == 0 || m_encoderFormat.biWidth == 0 || !EnsureBuffers(need))
        return nullptr;
    job->converted = m_converted;
    job->processed = m_processed;
    job->encoder = m_encoderFormat;
    job->rotation = m_nRotation;
    job->raw = m_raw;
    job->rawUser = m_pRawUser;
    if (!m_bNeedConvert) {
        // The frame stays in its queued buffer; it must hold the whole 4:2:0 picture.
        if (length < I420Size(m_converted.biWidth, m_converted.biHeight))
            return nullptr;
        *frameLength = length;
        return data;
    }
    if (!m_bConverterUsable)
        return nullptr;
    // Packed rows are width x bytes per pixel; a planar picture's rows are its luma width.
    const int stride = IsPlanar420(m_input.biCompression) ? m_input.biWidth : m_input.biWidth * m_input.biBitCount / 8;
    // A 640 pixel row of 24-bit RGB has a stride of 1920, while a planar row of that width has
    // 640.
    TImage_Convert_Convert(m_pConverter, data, length, stride, m_buffer1.data(), m_converted.biWidth);
    *frameLength = m_converted.biSizeImage;
    return m_buffer1.data();
}

// frame points at the newest picture and frameLength at its size in bytes; each step that needs a
// separate target writes to the spare buffer and moves both on. Everything after PrepareFrame
// works from job, so a setter called meanwhile affects later frames and not the sizes of this one.
void CVideoProcessor::Handle(uint8_t* data, uint32_t length)
{
    // The frame's time is taken when its processing starts, so that what the raw-frame
    // callback does cannot move it.
    const uint32_t now = m_tick();
    FrameJob job;
    uint32_t frameLength = 0;
    uint8_t* frame = PrepareFrame(data, length, &job, &frameLength);
    if (!frame)
        return;
    // The queued input buffer is never written: its room is the input's, not the encoder's.
    auto spareFor = [this](const uint8_t* current) {
        // Source and target must differ for rotation and scaling. A frame converted, rotated and
        // scaled goes from buffer 1 to 2 and back to 1; one still in its queued buffer goes to
        // buffer 1 first.
        return current == m_buffer1.data() ? m_buffer2.data() : m_buffer1.data();
    };

    const int32_t cw = job.converted.biWidth;
    const int32_t ch = job.converted.biHeight;
    if (job.rotation != 0) {
        const Planes src(frame, cw, ch);
        uint8_t* spare = spareFor(frame);
        const Planes dst(spare, job.processed.biWidth, job.processed.biHeight);
        // libyuv takes the size before rotation together with the strides of the turned target:
        // 1280 x 720 at 90 degrees is written with a luma stride of 720. Its RotationMode values
        // equal the degrees, so the cast relies on SetParam letting through just 0, 90, 180 and
        // 270.
        libyuv::I420Rotate(src.y, src.stride, src.u, src.stride / 2, src.v, src.stride / 2, dst.y, dst.stride, dst.u,
                           dst.stride / 2, dst.v, dst.stride / 2, cw, ch,
                           static_cast<libyuv::RotationMode>(job.rotation));
        frame = spare;
        frameLength = I420Size(job.processed.biWidth, job.processed.biHeight);
    }
    // Deinterlacing and denoising have no filter on this platform.
    m_text.Draw(frame, job.processed.biWidth);
    // The callback sees the picture with its text but before scaling, so its size is that of the
    // processed format. The memory is a working buffer that later steps and frames reuse, so the
    // receiver must copy what it wants to keep.
    if (job.raw)
        job.raw(job.rawUser, &job.processed, frame, frameLength);

    const int32_t pw = job.processed.biWidth;
    const int32_t ph = job.processed.biHeight;
    const int32_t ew = job.encoder.biWidth;
    const int32_t eh = job.encoder.biHeight;
    // Equal sizes skip the scaling, and the frame goes to the encoder from whichever buffer it is
    // in.
    if (ew != pw || eh != ph) {
        const Planes src(frame, pw, ph);
        uint8_t* spare = spareFor(frame);
        const Planes dst(spare, ew, eh);
        libyuv::I420Scale(src.y, src.stride, src.u, src.stride / 2, src.v, src.stride / 2, pw, ph, dst.y, dst.stride,
                          dst.u, dst.stride / 2, dst.v, dst.stride / 2, ew, eh, libyuv::kFilterBox);
        frame = spare;
        frameLength = job.encoder.biSizeImage;
    }
    CountFrame(job, now);
    m_encoder.PushFrame(frame, frameLength);
}

// Counts frames handed to the encoder, not frames it has finished. Nothing is logged until m_stats
// reports that a period is over.
void CVideoProcessor::CountFrame(const FrameJob& job, uint32_t now)
{
    uint32_t elapsed = 0;
    if (!m_stats.Add(now, 0, &elapsed))
        return;
    if (WVideoLogEnabled()) {
        Kestrune::LogJson record;
        record.StartObject();
        record.AddString("title", "vidproc");
        record.AddInt("stmid", m_nStreamId);
        record.AddInt("encw", job.encoder.biWidth);
        record.AddInt("ench", job.encoder.biHeight);
        record.AddUInt("enccsp", job.converted.biCompression);
        record.AddUInt("bctlencfr", m_inputRate.GetFrameRate());
        // With millisecond ticks, 150 frames in 10,000 ms give 15 frames per second, rounded down.
        // The product is taken in 64 bits so that a large count cannot overflow; elapsed must not
        // be 0 here.
        record.AddUInt("actlencfr", static_cast<uint32_t>(static_cast<uint64_t>(m_stats.Frames()) * 1000 / elapsed));
        record.EndObject();
        EmitVideoRecord(record);
    }
    // Done even when logging is off, so that a record written later covers one period and not all
    // the time before it.
    m_stats.Restart(now);
}

} // namespace WVideo
