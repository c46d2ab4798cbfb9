/*
 * Converts command XML to flagged session payloads and back, with one reusable buffer per
 * direction. SendMsg prints the element, lets PackMsg fill the send buffer and passes the result
 * to the backlog if one is attached, otherwise to the session manager. ParseMsg goes the other
 * way: UnpackMsg copies or inflates the payload into the receive buffer, and the text found there
 * is parsed into the caller's document. Both hold the lock for the whole trip, because the payload
 * and text pointers refer to the shared buffers. Whoever calls PackMsg or UnpackMsg directly must
 * provide that exclusion.
 */
#include "confproto/ConfMsgCodec.h"

#include "confproto/ConfSendBacklog.h"
#include "confproto/ConfXmlMsg.h"

#include <zlib.h>

#include <cstring>

namespace {

// Both buffers hold a flag byte or a terminating NUL besides at most 65,535 bytes of text.
constexpr uint32_t kBufferSize = ConfMsgCodec::kMaxPayloadLength;

// Tells a zlib stream from raw deflate by its first two bytes: method 8, a window size code of at
// most 7, and a 16-bit value divisible by 31. For example 78 9C passes, as 0x789C = 30876 = 31 *
// 996.
bool IsZlibHeader(const uint8_t* data, uint32_t length)
{
    if (length < 2)
        return false;
    const unsigned cmf = data[0];
    const unsigned flg = data[1];
    return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

} // namespace

ConfMsgCodec::ConfMsgCodec(bool withBuffers)
{
    if (withBuffers && AllocBuffers())
        m_nCompress = 1;
}

ConfMsgCodec::~ConfMsgCodec()
{
    FreeBuffers();
}

// Keeps existing buffers and clears them in either case. Takes no lock itself: Init already holds
// it, and in the constructor nobody else can see the object.
bool ConfMsgCodec::AllocBuffers()
{
    if (!m_pSendBuffer)
        m_pSendBuffer = std::make_unique<uint8_t[]>(kBufferSize);
    if (!m_pRecvBuffer)
        m_pRecvBuffer = std::make_unique<char[]>(kBufferSize);
    std::memset(m_pSendBuffer.get(), 0, kBufferSize);
    std::memset(m_pRecvBuffer.get(), 0, kBufferSize);
    return true;
}

bool ConfMsgCodec::Init(ISessionManager2* sessionManager, int mode)
{
    if (!sessionManager)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    m_pSessionManager = sessionManager;
    if (mode == 1 && AllocBuffers())
        m_nCompress = 1;
    return true;
}

// Packing and unpacking fail from here on until Init in mode 1 allocates again. Pointers handed
// out earlier become invalid.
void ConfMsgCodec::FreeBuffers()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_pSendBuffer.reset();
    m_pRecvBuffer.reset();
}

void ConfMsgCodec::SetBacklog(ConfSendBacklog* backlog)
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_pBacklog = backlog;
}

bool ConfMsgCodec::PackMsg(const char* text, uint32_t length, const uint8_t** payload, uint32_t* payloadLength)
{
    // A null text is accepted with length 0 and gives a payload of the flag byte alone, which
    // UnpackMsg refuses as too short.
    if (!payload || !payloadLength || (!text && length > 0) || length > kMaxTextLength || !m_pSendBuffer)
        return false;
    uint8_t* out = m_pSendBuffer.get();
    // A text of 256 bytes still goes out plain; 257 bytes are compressed.
    if (m_nCompress == 1 && length > kCompressThreshold)
    {
        // On entry the room available, on return the size produced. It is one less than the buffer
        // because byte 0 holds the flag.
        uLongf compressed = kMaxTextLength;
        if (compress2(out + 1, &compressed, reinterpret_cast<const Bytef*>(text), length,
                      Z_DEFAULT_COMPRESSION) == Z_OK)
        {
            out[0] = kFlagZlib;
            *payload = out;
            *payloadLength = static_cast<uint32_t>(compressed) + 1;
            return true;
        }
        // The stream would not fit: the text goes out plain (it fits, being at most 65,535).
    }
    out[0] = kFlagPlain;
    if (length > 0)
        std::memcpy(out + 1, text, length);
    *payload = out;
    *payloadLength = length + 1;
    return true;
}

// Writes to the receive buffer without checking it; UnpackMsg has done so before the call.
bool ConfMsgCodec::Inflate(const uint8_t* data, uint32_t length, uint32_t* textLength)
{
    Bytef* out = reinterpret_cast<Bytef*>(m_pRecvBuffer.get());
    // One byte stays free for the terminating NUL: a text of 65,536 bytes is refused.
    const uLong limit = kMaxTextLength;
    if (IsZlibHeader(data, length))
    {
        uLongf produced = limit;
        uLong consumed = length;
        if (uncompress2(out, &produced, data, &consumed) != Z_OK)
            return false;
        *textLength = static_cast<uint32_t>(produced);
        return true;
    }
    // Some senders leave the zlib header out: raw deflate data followed by the Adler-32 of the
    // text, which is then checked here since raw inflation does not.
    z_stream stream{};
    // Negative window bits select raw deflate, with no header or checksum handling by zlib.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = length;
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(limit);
    // All input is offered in one call, so any result but Z_STREAM_END means a damaged or
    // truncated stream, or a text beyond the limit.
    const int rc = inflate(&stream, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(limit - stream.avail_out);
    const uint32_t left = stream.avail_in;
    const uint8_t* trailer = stream.next_in;
    inflateEnd(&stream);
    if (rc != Z_STREAM_END || left < 4)
        return false;
    // The checksum is stored high byte first: 01 02 03 04 reads as 0x01020304.
    const uint32_t expected = (uint32_t{trailer[0]} << 24) | (uint32_t{trailer[1]} << 16) |
                              (uint32_t{trailer[2]} << 8) | uint32_t{trailer[3]};
    // The inner call with a null buffer returns Adler-32's starting value, 1.
    if (adler32(adler32(0, nullptr, 0), out, produced) != expected)
        return false;
    *textLength = produced;
    return true;
}

bool ConfMsgCodec::UnpackMsg(const uint8_t* payload, uint32_t length, const char** text, uint32_t* textLength)
{
    if (!payload || length <= 1 || !text || !textLength || !m_pRecvBuffer)
        return false;
    uint32_t produced = 0;
    switch (payload[0])
    {
    case kFlagPlain:
        produced = length - 1;
        if (produced > kMaxTextLength)
            return false;
        std::memcpy(m_pRecvBuffer.get(), payload + 1, produced);
        break;
    case kFlagZlib:
        if (!Inflate(payload + 1, length - 1, &produced))
            return false;
        break;
    default:
        return false;
    }
    // produced is at most 65,535 on either path, so the terminator lands within the 65,536-byte
    // buffer.
    m_pRecvBuffer[produced] = '\0';
    *text = m_pRecvBuffer.get();
    *textLength = produced;
    return true;
}

tinyxml2::XMLElement* ConfMsgCodec::ParseMsg(const uint8_t* payload, uint32_t length, tinyxml2::XMLDocument* doc)
{
    // Held until parsing is done, since text points into the receive buffer that the next message
    // overwrites.
    WBASELIB::WAutoLock guard(&m_lock);
    const char* text = nullptr;
    uint32_t textLength = 0;
    if (!doc || !UnpackMsg(payload, length, &text, &textLength))
        return nullptr;
    return XmlMsg_LoadCmd(doc, text, textLength);
}

HRESULT ConfMsgCodec::SendMsg(tinyxml2::XMLElement* cmd, uint16_t sessionId)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (!cmd || !m_pSessionManager)
        return E_FAIL;
    // The printer is reused and appends; without clearing, the previous command would precede this
    // one.
    m_printer.ClearBuffer();
    cmd->Accept(&m_printer);
    const int printed = m_printer.CStrSize() - 1; // CStrSize counts the terminator
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    if (printed < 0 || !PackMsg(m_printer.CStr(), static_cast<uint32_t>(printed), &payload, &payloadLength))
        return E_FAIL;
    // Both ways of sending run under the lock, as payload still points into the send buffer.
    if (m_pBacklog)
        return m_pBacklog->Send(m_pSessionManager, sessionId, payload, payloadLength);
    return m_pSessionManager->SendData(sessionId, payload, static_cast<int32_t>(payloadLength));
}
