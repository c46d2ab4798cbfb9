// The render of one received video stream: coded frames wait in the render buffer until the
// play clock makes them due, then the proxy's thread decodes them, hands each picture to the
// raw-data callback, draws the text overlay into it and gives it to the renderer. The decoder
// is opened at the first key frame of a valid size and replaced only at key frames that change
// the codec or the size. A written frame wakes the thread, so a frame that is due on arrival
// is taken at once rather than at the thread's next look; with nothing queued and no window
// operation pending the thread sleeps until one of them (or the stop) wakes it.
#pragma once

#include "WVideo/proc/TickSource.h"
#include "WVideo/render/RenderProxyBase.h"
#include "WVideo/render/VideoRenderBuffer.h"

#include "WVideo/codec/VideoCodec.h"
#include "wbase/WThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace wvideo {

class RenderProxyCodecVideo final : public RenderProxyBase, public WBASELIB::WThread
{
public:
    static constexpr uint32_t kInputWindowMs = 2000;
    static constexpr uint32_t kDecodeWindowMs = 5000;
    // A header claiming more than any codec level allows would have the render hold gigabytes
    // for a picture no decoder delivers.
    static constexpr uint64_t kMaxPicturePixels = kVideoMaxPicturePixels;

    // allocator: the manager's, shared by its proxies; it outlives the proxy.
    RenderProxyCodecVideo(uint32_t renderId, void* window, const WBASE_NOTIFY* notify, FrameAllocator* allocator,
                          uint32_t streamId, WVideo::TickSource tick = WVideo::kSystemTick);
    ~RenderProxyCodecVideo() override;

    bool Open() override;
    void Close() override;
    // One coded frame behind its 8-byte header; null or too short frames are dropped silently.
    void Write(const uint8_t* data, uint32_t length, const BitmapInfoHeader* format) override;
    bool ReadLastFrame(uint8_t* buffer, uint64_t* length) override;
    void SetSyncTime(IPlaySyncTime* clock) override { m_buffer.SetSyncTime(clock); }
    // Key frames larger than width x height (either way round) are refused from now on; an open
    // decoder of a larger size is closed. 0 x 0: only kMaxPicturePixels holds.
    void SetMaxPictureSize(uint32_t width, uint32_t height) override;
    void GetState(RenderState* state) override;
    void OnDraw() override;
    void OnRenderWndChanged() override;
    uint32_t ThreadProc() override;

    // The thread message with which a written frame or a window operation wakes the thread.
    static constexpr uint32_t kMsgWake = 1;

    CVideoRenderBuffer& Buffer() { return m_buffer; }
    // What tests and the idle benchmark look at: how often the thread came out of a wait, and
    // how many of its waits had no deadline.
    uint64_t Wakes() const { return m_nWakes.load(); }
    uint64_t IdleWaits() const { return m_nIdleWaits.load(); }
    // The bytes the decode buffer holds: none until the open decoder's first picture.
    uint64_t DecodeBufferBytes();

    // What Write takes: a frame longer than its header and extension bytes.
    static bool AcceptsFrame(const uint8_t* data, uint32_t length);
    // The thread's step for one due frame (AcceptsFrame holds): decode, hand the picture to the
    // raw-data callback, draw. True when a picture was delivered. Public for the fuzz target and
    // the benchmark, which drive it without the thread.
    bool DecAndDraw(const uint8_t* frame, uint32_t length);

private:
    // Under the render lock: the decoder for the key frame's codec and size.
    bool CreateDecoder(uint8_t codec, uint32_t width8, uint32_t height8);
    // Under the render lock: whether a picture of this size may be decoded.
    bool PictureAllowed(uint64_t width, uint64_t height) const;
    // Under the render lock, after a decode that kept a picture of `bytes`: the picture into the
    // decode buffer, made for it when it has no room of that size yet. False when the picture
    // is not of the size the stream announced, or there is no room for it.
    bool TakePicture(int32_t bytes);
    // Under the render lock. Stopping keeps the decode buffer, which the proxy thread may be
    // handing to the raw-data callback; closing, on the proxy thread or once it has ended,
    // frees it.
    void StopDecoder();
    void CloseDecoder();
    // Under the render lock: the decode format to the renderer and the overlay.
    void GiveFormat();
    bool SelfRendering();
    void OnOperationPending() override { Wake(); }
    // Posts kMsgWake unless one is on its way.
    void Wake();
    void CountDecoded();
    void WriteDecodeRecord(uint32_t elapsed);

    const WVideo::TickSource m_tick;
    VideoCodecHandle m_decoder;      // under the render lock
    const uint32_t m_nStreamId;
    FrameAllocator* const m_pAllocator;
    CVideoRenderBuffer m_buffer;
    // One writer at a time: the input figures and the buffer's writing side. Held only by Write,
    // never while decoding, so a writer never waits for the decoder.
    std::mutex m_writeLock;
    FrameElement* m_pLastKeyFrame = nullptr; // under the render lock
    BitmapInfoHeader m_decFormat{};          // under the render lock
    // Made at the size of the first picture a decoder delivers, without filling: the picture is
    // copied over all of it. A decode without a picture redraws the last one; before the
    // first there is nothing to redraw. Under the render lock; written only by the proxy thread.
    std::unique_ptr<uint8_t[]> m_decBuffer;
    uint32_t m_nDecBufferBytes = 0; // under the render lock
    uint32_t m_nPictureBytes = 0;   // under the render lock; 0: no picture to show

    // Set by the caller that posted kMsgWake, cleared when the thread takes it: one wake stands
    // for every frame written and operation asked meanwhile, so callers cannot fill the
    // thread's queue.
    std::atomic<bool> m_bWakePending{false};
    std::atomic<uint64_t> m_nWakes{0};
    std::atomic<uint64_t> m_nIdleWaits{0};

    // Writer's side, serialised by the owner.
    uint32_t m_nInStart = 0;
    uint64_t m_nInBytes = 0;
    uint32_t m_nInFrames = 0;
    std::atomic<uint32_t> m_nInFrameRate{0};
    std::atomic<uint32_t> m_nInBitrate{0};

    // Proxy thread.
    uint32_t m_nDecoded = 0;
    uint32_t m_nDecStart = 0;

    // The codec and size GetState tells, set with the three fields below: a caller (a tile's
    // label, asking every render) never waits for the render lock, which the proxy thread holds
    // while it opens a decoder, decodes or draws. Codec << 32 | width8 << 16 | height8.
    std::atomic<uint64_t> m_nStateFormat{0};
    bool m_bFirstPicture = false; // under the render lock
    uint8_t m_nCodec = 0;         // under the render lock
    uint32_t m_nWidth8 = 0;       // under the render lock
    uint32_t m_nHeight8 = 0;      // under the render lock
    // Under the render lock: the renderer and the overlay wait for the decoder's first picture.
    bool m_bFormatPending = false;
    // The size asked of the sender: the longer and the shorter side; 0 without one.
    uint32_t m_nMaxLongSide = 0;  // under the render lock
    uint32_t m_nMaxShortSide = 0; // under the render lock
};

} // namespace wvideo
