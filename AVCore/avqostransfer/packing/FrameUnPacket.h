// Rebuilds video frames from the FEC frames that the FEC decoder delivers in order. After a
// loss, and at the start of a stream, frames other than key frames are dropped until the next
// key frame arrives: a decoder cannot use them without their reference.
#pragma once

#include <cstdint>
#include <vector>

namespace avqos_transfer {

class IFrameUnPackCallback
{
public:
    virtual void OnUnpackFrame(bool key, const uint8_t* data, uint32_t length) = 0;

protected:
    ~IFrameUnPackCallback() = default;
};

class CFrameUnPacket
{
public:
    // Frames of this many bytes or more are refused: it bounds what a sender can make us hold.
    static constexpr uint32_t kMaxFrameLength = 0x200000;

    CFrameUnPacket();

    // Not owned.
    void SetCallback(IFrameUnPackCallback* callback) { m_callback = callback; }
    void SetStreamID(uint32_t streamId) { m_streamId = streamId; }

    // Consumes one FEC frame.
    void WriteFrame(const uint8_t* data, uint32_t length);

    // Bytes of the frame being rebuilt still to come; 0 when none is begun or it is dropped.
    uint32_t MissingBytes() const { return m_drop || m_collected >= m_expected ? 0 : m_expected - m_collected; }

    // Malformed segments and broken frames seen so far.
    uint32_t GetErrorCount() const { return m_errors; }

private:
    bool StartFrame(const uint8_t* seg, uint32_t segLength);

    IFrameUnPackCallback* m_callback = nullptr;
    std::vector<uint8_t> m_buffer;
    uint32_t m_expected = 0;
    uint32_t m_collected = 0;
    uint8_t m_kind = 0;
    uint8_t m_lastNumber = 0;
    bool m_drop = true;
    uint32_t m_errors = 0;
    uint32_t m_streamId = 0;
};

} // namespace avqos_transfer
