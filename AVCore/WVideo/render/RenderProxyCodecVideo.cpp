/*
 * Queues received coded frames and turns them into pictures on the proxy's own thread. Write
 * measures the input, pushes the frame into the buffer and wakes the thread; ThreadProc takes a
 * due frame, runs pending window operations and passes the frame to DecAndDraw, which opens a
 * decoder if needed, decodes, and feeds the raw callback and the renderer. Decoder, renderer,
 * decode buffer and last key frame are shared with callers on other threads under the render lock,
 * which is let go around the format notification and the raw callback. The thread must have ended
 * before Close frees what it uses.
 */
#include "WVideo/render/RenderProxyCodecVideo.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/codec/VideoCodecApi.h"
#include "WVideo/proc/StatsPeriod.h"

#include "avcommon/AVTransHeader.h"
#include "log/LogJson.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wvideo {

// The buffer is built from m_tick, not from the argument, so a null tick gives it the system clock
// too. This relies on m_tick being declared ahead of m_buffer in the class, as members are
// initialised in declaration order.
RenderProxyCodecVideo::RenderProxyCodecVideo(uint32_t renderId, void* window, const WBASE_NOTIFY* notify,
                                             FrameAllocator* allocator, uint32_t streamId, WVideo::TickSource tick)
    : RenderProxyBase(renderId, window, notify), m_tick(tick ? tick : WVideo::kSystemTick),
      m_nStreamId(streamId), m_pAllocator(allocator), m_buffer(m_tick)
{
    m_buffer.SetAllocator(allocator);
    m_buffer.SetStreamId(streamId);
}

RenderProxyCodecVideo::~RenderProxyCodecVideo()
{
    // The thread has to be gone before the queued frames are released, since it may be holding or
    // fetching one of them.
    Close();
    m_buffer.ClearFrames(0);
    WBASELIB::WAutoLock guard(&RenderLock());
    if (m_pLastKeyFrame && m_pAllocator)
        m_pAllocator->Free(m_pLastKeyFrame);
    m_pLastKeyFrame = nullptr;
}

bool RenderProxyCodecVideo::Open()
{
    // ThreadProc returns frames through the allocator without testing it, so a proxy without one
    // never starts.
    if (IsRunning() || !m_pAllocator)
        return false;
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        m_bFirstPicture = true;
    }
    return Start();
}

void RenderProxyCodecVideo::Close()
{
    // Stopping comes before taking the lock: the thread takes the render lock in its passes, so
    // waiting for it with the lock held could block both for good.
    Stop();
    WBASELIB::WAutoLock guard(&RenderLock());
    CloseDecoder();
    if (Render())
        Render()->Destroy();
}

void RenderProxyCodecVideo::StopDecoder()
{
    if (m_decoder.hCodec)
        VIDEO_Decode_StopDecompress(&m_decoder);
    // A null hCodec is what the other methods read as "no decoder", so the handle is cleared at
    // once after the stop.
    m_decoder = VideoCodecHandle{};
    // With zero picture bytes OnDraw and DecAndDraw draw nothing, even though StopDecoder leaves
    // the buffer allocated.
    m_nPictureBytes = 0;
}

void RenderProxyCodecVideo::CloseDecoder()
{
    StopDecoder();
    m_decBuffer.reset();
    m_nDecBufferBytes = 0;
}

uint64_t RenderProxyCodecVideo::DecodeBufferBytes()
{
    WBASELIB::WAutoLock guard(&RenderLock());
    return m_nDecBufferBytes;
}

bool RenderProxyCodecVideo::SelfRendering()
{
    // The function table is used only behind the test of hCodec, so this may be asked with no
    // decoder open.
    return m_decoder.hCodec && VIDEO_Decode_IsBuiltInRender(m_decoder.pFuncs, m_decoder.hCodec);
}

bool RenderProxyCodecVideo::AcceptsFrame(const uint8_t* data, uint32_t length)
{
    // The first test must stay first, as it guarantees the header bytes that Read looks at. With
    // an 8-byte header and extCount 4, a length of 12 is refused and 13 accepted, so DecAndDraw
    // has at least one byte to decode.
    return data && length > avcommon::kFullVideoHeaderSize &&
           length > avcommon::kFullVideoHeaderSize + avcommon::VideoFrameHeader::Read(data).extCount;
}

void RenderProxyCodecVideo::Write(const uint8_t* data, uint32_t length, const BitmapInfoHeader*)
{
    if (!AcceptsFrame(data, length) || !m_pAllocator)
        return;
    std::lock_guard<std::mutex> writing(m_writeLock);
    const uint32_t now = m_tick();
    // Zero stands for a window not yet started, so timing begins with the first frame and not with
    // the proxy's creation.
    if (m_nInStart == 0)
        m_nInStart = now;
    m_nInBytes += length;
    ++m_nInFrames;
    // Unsigned subtraction gives the right distance even when the tick counter wraps between the
    // two readings.
    const uint32_t elapsed = now - m_nInStart;
    if (elapsed >= kInputWindowMs)
    {
        // Bytes times 8 bits times 1000 ms over the elapsed time: 500000 bytes in 2000 ms give
        // 2000000 bits per second, and 60 frames give 30 per second. The byte count is 64-bit, so
        // the product has room. Both figures stay as they are until a later frame completes
        // another window.
        m_nInBitrate.store(static_cast<uint32_t>(m_nInBytes * 8000 / elapsed));
        m_nInFrameRate.store(m_nInFrames * 1000 / elapsed);
        m_nInStart = now;
        m_nInBytes = 0;
        m_nInFrames = 0;
    }
    // The push comes before the wake, so a thread that takes the message finds the frame already
    // queued.
    m_buffer.PushFrame(data, length);
    Wake();
}

void RenderProxyCodecVideo::Wake()
{
    // The exchange tests and sets in one step, so of several callers arriving together only the
    // one that found the flag clear posts.
    if (!m_bWakePending.exchange(true))
        PostMessage(kMsgWake, nullptr, 0);
}

bool RenderProxyCodecVideo::ReadLastFrame(uint8_t* buffer, uint64_t* length)
{
    WBASELIB::WAutoLock guard(&RenderLock());
    if (!m_pLastKeyFrame)
    {
        *length = 0;
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(m_pLastKeyFrame->data.GetDataLen());
    // This doubles as a size query: for a kept frame of 5000 bytes, a null buffer or a length of
    // 4096 sets *length to 5000 and returns false, and the caller can come back with enough room.
    // What is copied is the coded frame with its header, not a decoded picture.
    if (!buffer || *length < size)
    {
        *length = size;
        return false;
    }
    std::memcpy(buffer, m_pLastKeyFrame->data.GetBuffer(), size);
    return true;
}

void RenderProxyCodecVideo::GetState(RenderState* state)
{
    state->nFrameRate = static_cast<int32_t>(m_nInFrameRate.load());
    state->nBitrate = static_cast<int32_t>(m_nInBitrate.load());
    // One load keeps codec, width and height from the same CreateDecoder call. A stream of
    // 1280x720 is stored as 160 and 90, and the factor 8 restores the pixels.
    const uint64_t format = m_nStateFormat.load();
    state->nEncoderID = static_cast<int32_t>(format >> 32);
    state->dwWidth = static_cast<uint32_t>(format >> 16 & 0xFFFF) * 8;
    state->dwHeight = static_cast<uint32_t>(format & 0xFFFF) * 8;
}

void RenderProxyCodecVideo::OnDraw()
{
    WBASELIB::WAutoLock guard(&RenderLock());
    // A decoder that renders by itself never sets m_nPictureBytes, so this redraw passes it by.
    if (IsShown() && m_nPictureBytes != 0 && Render())
        Render()->Draw(m_decBuffer.get());
}

void RenderProxyCodecVideo::OnRenderWndChanged()
{
    WBASELIB::WAutoLock guard(&RenderLock());
    WVIDEO_LOG("RenderProxyCodecVideo::OnRenderWndChanged: Render window changedj.");
    // Such a decoder was given the window when it was opened, so it cannot follow to another one.
    // Closing it makes DecAndDraw open a new one, with the current window, at the next key frame;
    // other decoders are untouched by the change.
    if (SelfRendering())
    {
        WVIDEO_LOG("RenderProxyCodecVideo::OnRenderWndChanged: stop decoder.");
        CloseDecoder();
    }
}

uint32_t RenderProxyCodecVideo::ThreadProc()
{
    static_assert(CVideoRenderBuffer::kIdleWait == WBASELIB::WThread::kInfinite,
                  "an idle buffer's wait is the thread's wait without end");
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        if (!Render() || IsQuitting())
            return 0;
    }
    // The first wait has a limit, so the buffer and the operations get a first look even if no
    // message arrives.
    uint32_t wait = CVideoRenderBuffer::kMinWaitMs;
    while (!IsQuitting())
    {
        if (wait == CVideoRenderBuffer::kIdleWait)
            m_nIdleWaits.fetch_add(1);
        WBASE_MSG msg;
        // A timeout is not told apart from a message here: both go on to the same pass, and only
        // the quit code leaves the loop.
        const int woken = GetMessage(wait, &msg);
        if (woken == MSG_QUIT)
            break;
        m_nWakes.fetch_add(1);
        // Cleared before the buffer and the operations are looked at, so a frame written or an
        // operation asked from now on wakes us again.
        if (woken == MSG_OK && msg.nMsgID == kMsgWake)
            m_bWakePending.store(false);
        // The wait the buffer gives counts from now: what this pass spends decoding comes off
        // it, and a frame not yet due is looked at again when it is, not on a fixed poll.
        const uint32_t asked = m_tick();
        // The frame taken out belongs to this thread until it is freed below; the call also
        // replaces wait with the time until the next look.
        FrameElement* frame = m_buffer.GetFrame(wait);
        // Window operations run before the decode, so a window change that closes the decoder
        // takes effect ahead of this frame. They run on passes without a frame as well.
        ProcessRenderOperate();
        if (frame)
        {
            DecAndDraw(frame->data.GetBuffer(), static_cast<uint32_t>(frame->data.GetDataLen()));
            // The frame goes back to the allocator whether DecAndDraw delivered a picture or
            // refused it.
            m_pAllocator->Free(frame);
        }
        // An endless wait is left whole; taking the decode time off it would turn it into a
        // limited one.
        if (wait == CVideoRenderBuffer::kIdleWait)
            continue;
        const int32_t elapsed = static_cast<int32_t>(m_tick() - asked);
        // Signed, as decoding can outlast the wait: 40 ms less 15 spent leaves 25, while 10 less
        // 15 gives -5 and falls back to the minimum wait.
        const int32_t left = static_cast<int32_t>(wait) - elapsed;
        wait = left > 0 ? static_cast<uint32_t>(left) : CVideoRenderBuffer::kMinDueWaitMs;
    }
    return 0;
}

bool RenderProxyCodecVideo::PictureAllowed(uint64_t width, uint64_t height) const
{
    if (width * height > kMaxPicturePixels)
        return false;
    if (m_nMaxLongSide == 0)
        return true;
    // Comparing long with long and short with short lets a limit of 1280x720 admit 720x1280 too,
    // but not 960x960.
    return std::max(width, height) <= m_nMaxLongSide && std::min(width, height) <= m_nMaxShortSide;
}

void RenderProxyCodecVideo::SetMaxPictureSize(uint32_t width, uint32_t height)
{
    WBASELIB::WAutoLock guard(&RenderLock());
    // One zero side lifts the limit altogether, since PictureAllowed tests only the long side for
    // zero.
    if (width == 0 || height == 0)
        width = height = 0;
    // Frames carry their size in units of 8 pixels, rounded up by the sender's encoder.
    const auto rounded = [](uint32_t side) { return side > UINT32_MAX - 7 ? side : (side + 7) / 8 * 8; };
    // A limit of 1366x766 becomes 1368x768, so a stream of exactly the requested size still fits
    // after its own rounding. Sides too near the 32-bit maximum are left alone: adding 7 would
    // wrap them to 0, which means no limit.
    m_nMaxLongSide = rounded(std::max(width, height));
    m_nMaxShortSide = rounded(std::min(width, height));
    if (m_decoder.hCodec && !PictureAllowed(uint64_t{m_nWidth8} * 8, uint64_t{m_nHeight8} * 8))
    {
        WVIDEO_LOG("RenderProxyCodecVideo::SetMaxPictureSize:%ux%u, decoder of %ux%u closed.\n", width, height,
                   m_nWidth8 * 8, m_nHeight8 * 8);
        // The stored codec and size stay, but without a decoder DecAndDraw refuses everything up
        // to the next key frame that fits.
        StopDecoder();
    }
}

bool RenderProxyCodecVideo::CreateDecoder(uint8_t codec, uint32_t width8, uint32_t height8)
{
    CloseDecoder();
    // The announced values are recorded before the decoder is known to open, so GetState tells
    // them even for a refused stream. DecAndDraw tests hCodec as well, so equal values do not stop
    // a later key frame from trying again.
    m_nCodec = codec;
    m_nWidth8 = width8;
    m_nHeight8 = height8;
    // Frame headers carry each side in units of 8 in 12 bits.
    m_nStateFormat.store(uint64_t{codec} << 32 | uint64_t{width8 & 0xFFFF} << 16 | (height8 & 0xFFFF));
    const int32_t width = static_cast<int32_t>(width8 * 8);
    const int32_t height = static_cast<int32_t>(height8 * 8);
    m_decFormat = BitmapInfoHeader{};
    m_decFormat.biSize = sizeof(BitmapInfoHeader);
    m_decFormat.biWidth = width;
    m_decFormat.biHeight = height;
    m_decFormat.biPlanes = 3;
    m_decFormat.biBitCount = 12;
    // Both formats are planar with 12 bits per pixel and differ in the order of the two chroma
    // planes, so a wrong choice would swap colours.
    m_decFormat.biCompression = codec == kVideoCodecWMV9 ? kFourCC_YV12 : kFourCC_I420;
    // For 1280x720 this is 1382400 bytes, and TakePicture accepts a picture of exactly this size
    // only.
    m_decFormat.biSizeImage = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 12 / 8;

    // A picture beyond what the sender was asked for is refused as a decoder that failed to
    // open: nothing of its size is allocated, and later frames fail until a fitting key frame.
    if (PictureAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        m_decoder = VIDEO_Decode_StartDecompressEx(codec, reinterpret_cast<intptr_t>(Window()), &m_decFormat);
    if (m_decoder.hCodec && VIDEO_Decode_IsBuiltInRender(m_decoder.pFuncs, m_decoder.hCodec))
    {
        SetRender(kRenderDecoderBuiltIn);
        if (Render())
            Render()->SetDecoderHandle(&m_decoder);
        RequestDisplayModeAgain();
    }
    else
    {
        // A decoder that failed to open lands here too, so the plain view renderer is set in that
        // case as well.
        SetRender(kRenderView);
    }
    if (!m_decoder.hCodec)
    {
        WVIDEO_LOG("ERR:Start Decompress Failed,Encoder Type = %d,Width = %d,Height = %d.\n", codec, width, height);
        WVIDEO_LOG("RenderProxyCodecVideo::DecAndDraw:Start Decompress Failed,Encoder Type = %d,Width = %d,Height = "
                   "%d.\n",
                   codec, width, height);
        return false;
    }
    WVIDEO_LOG("Created Remote Video Decoder,Width:%d,Height:%d,CodecID:%d.\n", width, height, codec);
    // The renderer and the overlay make their buffers for the format: for pictures copied out,
    // they learn it with the first picture, as the decode buffer is made only then.
    m_bFormatPending = !SelfRendering();
    // A decoder that renders by itself never passes through TakePicture, where the format is
    // otherwise given, so it has to be given here.
    if (!m_bFormatPending)
        GiveFormat();
    m_bFirstPicture = true;
    return true;
}

void RenderProxyCodecVideo::GiveFormat()
{
    if (Render())
        Render()->SetVideoFormat(m_decFormat);
    TextWriter().SetFormat(m_decFormat);
    m_bFormatPending = false;
}

bool RenderProxyCodecVideo::DecAndDraw(const uint8_t* frame, uint32_t length)
{
    const avcommon::VideoFrameHeader header = avcommon::VideoFrameHeader::Read(frame);
    if (header.width8 == 0 || header.height8 == 0)
    {
        WVIDEO_LOG("ERR:RenderProxyCodecData::SoftDecAndDraw:width[%d] or height[%d] error!\n", header.width8,
                   header.height8);
        return false;
    }
    bool notify = false;
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        // A delta frame of another size is dropped and the open decoder stays as it is. Before the
        // first key frame the stored size is 0x0, so delta frames end here.
        if (!header.keyFrame && (header.width8 != m_nWidth8 || header.height8 != m_nHeight8))
        {
            WVIDEO_LOG("ERR:RenderProxyCodecData::SoftDecAndDraw:wh[%d,%d to %d,%d] chage!\n", m_nWidth8, m_nHeight8,
                       header.width8, header.height8);
            return false;
        }
        if (header.codec != m_nCodec || header.width8 != m_nWidth8 || header.height8 != m_nHeight8 ||
            !m_decoder.hCodec)
        {
            WVIDEO_LOG("WAR:Remote Video Format Changed,Width Height CodecID pre[%d,%d,%d] cur[%d,%d,%d].\n",
                       m_nWidth8, m_nHeight8, m_nCodec, header.width8, header.height8, header.codec);
            if (!header.keyFrame)
            {
                WVIDEO_LOG("ERR:RenderProxyCodecData::SoftDecAndDraw:format changed[src:%d %d %d cur:%d %d %d], but "
                           "is not keyframe.\n",
                           m_nCodec, m_nWidth8, m_nHeight8, header.codec, header.width8, header.height8);
                return false;
            }
            if (!CreateDecoder(header.codec, header.width8, header.height8))
                return false;
        }
        // The flag is read and cleared under the lock, so each new decoder leads to one
        // notification.
        notify = m_bFirstPicture;
        m_bFirstPicture = false;
    }
    // The application hears of the new format with no lock held, before its first picture.
    if (notify)
        SendNotify(RENDER_NOTIFY_FORMAT, RenderId());

    RawCallback raw;
    uint8_t* picture = nullptr;
    uint32_t pictureSize = 0;
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        // The lock was free during the notification, and SetMaxPictureSize may have stopped the
        // decoder meanwhile, so it is tested again.
        if (!m_decoder.hCodec)
        {
            WVIDEO_LOG("RenderProxyCodecData::SoftDecAndDraw:m_pbDecBuffer[%p] or m_hDecoder is null.\n",
                       static_cast<void*>(m_decBuffer.get()));
            return false;
        }
        // The coded data starts behind header and extension bytes: with 8 + 4 of them, a frame of
        // 1012 bytes hands 1000 to the decoder.
        const uint32_t payload = avcommon::kFullVideoHeaderSize + header.extCount;
        const bool selfRendering = SelfRendering();
        VideoDecodeFrame decode{};
        decode.pIn = frame + payload;
        decode.nInLen = static_cast<int32_t>(length - payload);
        // The picture stays with the decoder until its size is known to be the announced one.
        const bool decoded = VIDEO_Decode_DecompressEx(m_decoder.pFuncs, m_decoder.hCodec, &decode,
                                                       selfRendering ? kDecodeNoCopy : kDecodeKeep);
        CountDecoded();
        if (header.keyFrame)
        {
            // One element is allocated at the first key frame and reused for later ones. It serves
            // ReadLastFrame and is filled even when the decode gave no picture.
            if (!m_pLastKeyFrame && m_pAllocator)
                m_pLastKeyFrame = m_pAllocator->Alloc();
            if (m_pLastKeyFrame && !m_pLastKeyFrame->data.SetData(frame, length))
                m_pLastKeyFrame->data.SetDataLen(0);
        }
        if (selfRendering)
            return true;
        if (decoded && !TakePicture(decode.nOutLen))
            return false;
        // A decode without a picture shows the last one again, when there is one.
        if (m_nPictureBytes == 0)
            return false;
        // Callback and picture are noted under the lock so that the call can run without it. A
        // fresh picture reaches the callback before the overlay text is drawn into it.
        raw = TakeRawCallback();
        picture = m_decBuffer.get();
        pictureSize = m_nPictureBytes;
    }
    // Only this thread rewrites the decode buffer, so it stays valid without the lock.
    if (raw.callback)
        raw.callback(raw.userValue, picture, pictureSize);
    if (IsShown())
    {
        WBASELIB::WAutoLock guard(&RenderLock());
        // Tested again because the decoder may have been stopped, and the picture dropped, while
        // the callback ran unlocked.
        if (m_nPictureBytes != 0 && Render())
        {
            DrawOverlay(m_decBuffer.get(), m_decFormat);
            Render()->Draw(m_decBuffer.get());
        }
    }
    return true;
}

bool RenderProxyCodecVideo::TakePicture(int32_t bytes)
{
    // The renderer and the overlay read the picture as the announced format: a picture of
    // another size is not shown, and one larger never gets room.
    if (bytes <= 0 || static_cast<uint32_t>(bytes) != m_decFormat.biSizeImage)
    {
        WVIDEO_LOG("ERR:RenderProxyCodecVideo::DecAndDraw:picture of %d bytes refused, the stream announced %dx%d "
                   "(%u bytes).\n",
                   bytes, m_decFormat.biWidth, m_decFormat.biHeight, m_decFormat.biSizeImage);
        m_nPictureBytes = 0;
        return false;
    }
    const auto size = static_cast<uint32_t>(bytes);
    if (m_nDecBufferBytes != size)
    {
        // Cleared before the old buffer goes, so a failed allocation cannot leave a picture size
        // without a picture behind it.
        m_nPictureBytes = 0;
        m_decBuffer.reset(new (std::nothrow) uint8_t[size]);
        m_nDecBufferBytes = m_decBuffer ? size : 0;
        if (!m_decBuffer)
        {
            WVIDEO_LOG("RenderProxyCodecData::DecAndDraw:malloc[%d] for decbuffer fail.\n", bytes);
            return false;
        }
    }
    VideoDecodeFrame copy{};
    copy.pOut = m_decBuffer.get();
    copy.nOutLen = bytes;
    // Second half of the decode begun in DecAndDraw: kDecodeKeep left the picture with the
    // decoder, and this call only copies it out.
    const bool copied = VIDEO_Decode_DecompressEx(m_decoder.pFuncs, m_decoder.hCodec, &copy, kDecodeCopyKept) &&
                        copy.nOutLen == bytes;
    // A failed copy may have overwritten part of the previous picture, so that one is given up
    // too.
    m_nPictureBytes = copied ? size : 0;
    if (copied && m_bFormatPending)
        GiveFormat();
    return copied;
}

void RenderProxyCodecVideo::CountDecoded()
{
    const uint32_t now = m_tick();
    ++m_nDecoded;
    if (m_nDecStart == 0)
        m_nDecStart = now;
    const uint32_t elapsed = now - m_nDecStart;
    if (elapsed >= kDecodeWindowMs)
    {
        // Written before the reset, as the record reads m_nDecoded. Decode calls are counted,
        // whether or not they gave a picture.
        WriteDecodeRecord(elapsed);
        m_nDecStart = now;
        m_nDecoded = 0;
    }
}

void RenderProxyCodecVideo::WriteDecodeRecord(uint32_t elapsed)
{
    if (!WVideoLogEnabled())
        return;
    VideoOrigin origin;
    WRect draw;
    if (Render())
    {
        Render()->GetVideoOrg(&origin);
        Render()->GetDrawRect(&draw);
    }
    Kestrune::LogJson record;
    record.StartObject();
    record.AddString("title", "vidrenderdec");
    record.AddUInt("stmid", m_nStreamId);
    record.AddString("dectype", "soft");
    record.AddUInt("decw", m_nWidth8 * 8);
    record.AddUInt("dech", m_nHeight8 * 8);
    record.AddUInt("decid", m_nCodec);
    // 150 decodes in 5000 ms are logged as 30. The caller passes at least kDecodeWindowMs, so the
    // divisor is never zero.
    record.AddUInt("decfr", static_cast<uint32_t>(uint64_t{m_nDecoded} * 1000 / elapsed));
    record.AddString("render", IsShown() ? "true" : "false");
    const int32_t org[] = {origin.x, origin.y};
    const int32_t rect[] = {draw.left, draw.top, draw.right, draw.bottom};
    record.AddIntArray("VideoOrg", org, 2);
    record.AddIntArray("DrawRect", rect, 4);
    record.EndObject();
    WVideo::EmitVideoRecord(record);
}

} // namespace wvideo
