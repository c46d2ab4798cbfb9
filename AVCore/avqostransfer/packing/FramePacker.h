// Cuts encoded video frames into segments and packs them back to back into FEC frames of
// exactly the current FEC frame length. A start segment carries the frame's kind and total
// length; continuation segments carry numbers 1, 2, … (8-bit, wrapping); a padding marker
// (kind 4) ends an FEC frame whose rest is unused. One FEC frame may hold the end of one video
// frame and the start of the next, so a frame that does not fill its FEC frame waits for the
// next one, unless its owner closes the tail (CloseTail).
#pragma once

#include <atomic>
#include <cstdint>

namespace avqos_transfer {

// Segment kinds inside an FEC frame.
inline constexpr uint8_t kSegKeyFrame = 1;
inline constexpr uint8_t kSegOtherFrame = 2;
inline constexpr uint8_t kSegContinuation = 3;
inline constexpr uint8_t kSegPadding = 4;
inline constexpr uint32_t kStartSegHeader = 8;
inline constexpr uint32_t kContSegHeader = 4;

class IFramePacketCallback
{
public:
    // One full FEC frame of the current FEC frame length.
    virtual void OnFramePacket(const uint8_t* data, uint32_t length) = 0;

protected:
    ~IFramePacketCallback() = default;
};

class CFramePacker
{
public:
    // Not owned.
    void SetCallback(IFramePacketCallback* callback) { m_callback = callback; }
    void SetStreamID(uint32_t streamId) { m_streamId = streamId; }

    // Takes effect at the next WriteSample: the FEC-parameter path may call this from another
    // thread while a frame is being packed. Refuses lengths above 1000 and lengths that leave
    // no room for a segment (1 to 8), keeping the previous one.
    bool SetFrameLen(uint32_t length);
    uint32_t GetFrameLen() const { return m_requestedLen.load(std::memory_order_acquire); }

    // Packs one encoded video frame; key is any non-zero key-frame flag.
    void WriteSample(bool key, const uint8_t* data, uint32_t length);

    // Sends the partly filled FEC frame now, its rest marked as padding, so that the end of the
    // last frame written does not wait for the next frame. Nothing when no bytes are pending.
    void CloseTail();

    // Bytes waiting in the current FEC frame.
    uint32_t PendingBytes() const { return m_fill; }

private:
    // Writes a run of one frame's bytes: a start segment (start) or a continuation numbered
    // after number, cut at FEC frame boundaries into further continuations.
    void WriteRun(bool start, uint8_t kind, uint32_t frameLength, const uint8_t* data,
                  uint32_t length, uint8_t& number);
    void FlushCheck();
    // Hands the work buffer on, padded after fill when it is not full.
    void Send();
    // Re-cuts the pending bytes after the FEC frame length was lowered.
    void Recut();

    IFramePacketCallback* m_callback = nullptr;
    std::atomic<uint32_t> m_requestedLen{0};
    uint32_t m_frameLen = 0;
    uint32_t m_fill = 0;
    uint32_t m_streamId = 0;
    uint8_t m_buffer[1000] = {};
};

} // namespace avqos_transfer
