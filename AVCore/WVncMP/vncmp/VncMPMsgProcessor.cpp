/*
 * Cuts outgoing blocks into numbered pieces, sends them on one session and turns received messages
 * into reader calls. Write sends directly until the session answers pending, then fills the queue;
 * FlushQueue empties it from the front, and while anything is left there Write only appends, which
 * keeps the wire in order. ParseMessage checks a message's length before reading its fields and
 * passes data pieces through the reassembler. Init must succeed before anything is sent or parsed;
 * Destroy empties the state but leaves the binding.
 */
#include "WVncMP/vncmp/VncMPMsgProcessor.h"

#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VncMPWire.h"
#include "log/Log.h"
#include "sessionmanager/sessiondefine.h"

#include <algorithm>
#include <cstring>

namespace vncmp {

namespace {

// Direct sends are built in one buffer that holds the largest data message.
constexpr uint32_t kSendBufferSize = 65536;
// The largest data message is 6 + 64512 = 64518 bytes.
static_assert(kMaxDataLength <= kSendBufferSize);

// The casts to one byte lose nothing: Write refuses blocks that would need more than 255 pieces,
// so count is at most 255 and index at most 254.
void PutDataHead(uint8_t* at, uint16_t sequence, uint32_t count, uint32_t index)
{
    PutU16(at, VNCMP_MSG_DATA);
    PutU16(at + 2, sequence);
    at[4] = static_cast<uint8_t>(count);
    at[5] = static_cast<uint8_t>(index);
}

// Type, two bytes, identifier and the host's user id: the head that every login and bye shares.
void PutLoginHead(uint8_t* at, uint16_t type, uint8_t flag, const GUID& shareId, uint32_t localUserId)
{
    // Fills bytes 0 to 23: type at 0, flag at 2, zero at 3, identifier at 4 to 19, user id at 20;
    // callers put their own fields from 24 on.
    PutU16(at, type);
    at[2] = flag;
    at[3] = 0;
    PutShareId(at + kShareIdOffset, shareId);
    PutU32(at + 20, localUserId);
}

} // namespace

CVncMPMsgProcessor::~CVncMPMsgProcessor()
{
    Destroy();
}

bool CVncMPMsgProcessor::Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator,
                              IVncMPMsgReader* reader, uint16_t sessionId, uint32_t capacity)
{
    if (!sessionManager || !allocator || !reader || sessionId == 0)
        return false;
    // Queue and numbering are left as they are: pieces still waiting would go out on the session
    // bound here, so Destroy comes first when rebinding.
    m_sessionManager = sessionManager;
    m_allocator = allocator;
    m_reader = reader;
    m_sessionId = sessionId;
    m_reassembler.Reset(capacity);
    return true;
}

uint8_t* CVncMPMsgProcessor::SendBuffer()
{
    if (!m_sendBuffer) {
        IWBuffer* buffer = nullptr;
        if (FAILED(m_allocator->AllocUnfilled(kSendBufferSize, &buffer)) || !buffer)
            return nullptr;
        m_sendBuffer.reset(buffer);
    }
    void* bytes = nullptr;
    m_sendBuffer->GetBuffer(&bytes);
    return static_cast<uint8_t*>(bytes);
}

uint8_t* CVncMPMsgProcessor::Enqueue(uint32_t size)
{
    IWBuffer* raw = nullptr;
    if (FAILED(m_allocator->AllocUnfilled(size, &raw)) || !raw)
        return nullptr;
    BufferPtr buffer(raw);
    void* bytes = nullptr;
    // The length is set now because FlushQueue reads it back to know how much to send; an early
    // return releases the buffer through BufferPtr.
    if (FAILED(buffer->GetBuffer(&bytes)) || !bytes || FAILED(buffer->SetDataLen(size)))
        return nullptr;
    m_queue.push_back(std::move(buffer));
    m_queuedBytes += size;
    return static_cast<uint8_t*>(bytes);
}

void CVncMPMsgProcessor::Write(const void* data, uint32_t length)
{
    if (!m_sessionManager)
        return;
    if (length >= kBlockLengthLimit) {
        KES_LOGT("Write data too big.");
        return;
    }
    if (length > 0 && !data)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Rounds up: 130000 bytes make (130000 + 64511) / 64512 = 3 pieces, of 64512, 64512 and 976
    // bytes.
    const uint32_t count = (length + kMaxPiecePayload - 1) / kMaxPiecePayload;
    // Once anything waits, the whole block waits behind it: the wire keeps the order of writing.
    bool queueMode = !m_queue.empty();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = i * kMaxPiecePayload;
        const uint32_t payload = std::min(kMaxPiecePayload, length - offset);
        const uint32_t size = payload + kDataHeadLength;
        if (!queueMode) {
            // The head and the caller's bytes go to the session as two pieces, framed into its
            // packet where they lie.
            uint8_t head[kDataHeadLength];
            PutDataHead(head, m_sendSequence, count, i);
            const WNET_PIECE pieces[] = {{head, kDataHeadLength}, {bytes + offset, payload}};
            const HRESULT hr = m_sessionManager->SendDataPieces(m_sessionId, pieces, 2);
            if (SUCCEEDED(hr))
                continue;
            // Only a pending answer turns to the queue, and the refused piece itself is the first
            // one queued below; any other failure gives up the rest of the block.
            if (hr != SESSION_E_PENDING) {
                KES_LOGT("Write data failed,hr = %x,datalen = %d", static_cast<uint32_t>(hr), length);
                break;
            }
            queueMode = true;
        }
        uint8_t* message = Enqueue(size);
        if (!message) {
            KES_LOGT("Write data failed,out of memoey,datalen = %d", length);
            break;
        }
        PutDataHead(message, m_sendSequence, count, i);
        std::memcpy(message + kDataHeadLength, bytes + offset, payload);
    }
    // One number per block, also after a failure, so pieces of a broken-off block are not numbered
    // like the next one's; it wraps from 65535 to 0.
    ++m_sendSequence;
}

void CVncMPMsgProcessor::FlushQueue()
{
    while (!m_queue.empty()) {
        IWBuffer* buffer = m_queue.front().get();
        void* bytes = nullptr;
        uint32_t length = 0;
        buffer->GetBuffer(&bytes);
        buffer->GetDataLen(&length);
        // A piece leaves the queue only after S_OK, so a refused one stays at the front and is
        // tried first at the next call.
        if (m_sessionManager->SendData(m_sessionId, static_cast<const uint8_t*>(bytes),
                                       static_cast<int32_t>(length)) != S_OK)
            return;
        m_queue.pop_front();
        m_queuedBytes -= length;
    }
}

int32_t CVncMPMsgProcessor::ParseMessage(const uint8_t* data, uint32_t length)
{
    if (!data || length < 3 || !m_reader)
        return 0;
    switch (GetU16(data)) {
    case VNCMP_MSG_HOST_BYE:
        // 24 bytes reach exactly to the end of the user id at 20, so the reads below stay inside
        // the message; the other fixed types work alike.
        if (length != kHostByeLength)
            return 0;
        return m_reader->OnHostBye(data + kShareIdOffset, GetU32(data + 20));
    case VNCMP_MSG_VIEW_BYE:
        if (length != kViewByeLength)
            return 0;
        return m_reader->OnViewBye(data + kShareIdOffset, GetU32(data + 20), GetU32(data + 24));
    case VNCMP_MSG_DATA:
        // At least one payload byte is required, so 7 to 64518 bytes pass.
        if (length <= kDataHeadLength || length > kMaxDataLength)
            return 0;
        return m_reassembler.Add(GetU16(data + 2), data[4], data[5], data + kDataHeadLength,
                                 length - kDataHeadLength, *m_reader);
    case VNCMP_MSG_FEEDBACK:
        if (length != kFeedbackLength)
            return 0;
        return m_reader->OnFeedBack(GetU16(data + 4), GetU16(data + 6), GetU16(data + 8), GetU16(data + 10));
    case VNCMP_MSG_HOST_LOGIN_REP:
        if (length != kHostLoginRepLength)
            return 0;
        return m_reader->OnHostLoginRep(data + kReplyShareIdOffset, GetU32(data + 22), GetU16(data + 4), data[2]);
    case VNCMP_MSG_VIEW_LOGIN_REP:
        if (length != kViewLoginRepLength)
            return 0;
        return m_reader->OnViewLoginRep(data + kReplyShareIdOffset, GetU32(data + 22), GetU32(data + 26),
                                        GetU16(data + 4));
    // Login requests end here too: only their replies are parsed.
    default:
        return 0;
    }
}

HRESULT CVncMPMsgProcessor::SendFixed(const uint8_t* message, uint32_t size)
{
    if (!m_sessionManager)
        return E_POINTER;
    // Goes straight to the session, past any pieces waiting in the queue, so a bye can leave ahead
    // of data written before it.
    return m_sessionManager->SendData(m_sessionId, message, static_cast<int32_t>(size));
}

HRESULT CVncMPMsgProcessor::SendHostLogin(const GUID& shareId, uint32_t localUserId, uint32_t checkCode)
{
    uint8_t message[kHostLoginLength];
    PutLoginHead(message, VNCMP_MSG_HOST_LOGIN, 1, shareId, localUserId);
    PutU32(message + 24, checkCode);
    return SendFixed(message, sizeof(message));
}

HRESULT CVncMPMsgProcessor::SendHostBye(const GUID& shareId, uint32_t localUserId)
{
    uint8_t message[kHostByeLength];
    PutLoginHead(message, VNCMP_MSG_HOST_BYE, 0, shareId, localUserId);
    return SendFixed(message, sizeof(message));
}

HRESULT CVncMPMsgProcessor::SendViewLogin(const GUID& shareId, uint32_t localUserId, uint32_t remoteUserId,
                                          uint32_t checkCode)
{
    uint8_t message[kViewLoginLength];
    PutLoginHead(message, VNCMP_MSG_VIEW_LOGIN, 1, shareId, localUserId);
    PutU32(message + 24, remoteUserId);
    PutU32(message + 28, checkCode);
    return SendFixed(message, sizeof(message));
}

HRESULT CVncMPMsgProcessor::SendViewBye(const GUID& shareId, uint32_t localUserId, uint32_t remoteUserId)
{
    uint8_t message[kViewByeLength];
    PutLoginHead(message, VNCMP_MSG_VIEW_BYE, 0, shareId, localUserId);
    PutU32(message + 24, remoteUserId);
    return SendFixed(message, sizeof(message));
}

void CVncMPMsgProcessor::Destroy()
{
    m_queue.clear();
    m_queuedBytes = 0;
    m_reassembler.Reset(0);
    m_sendBuffer.reset();
    m_sendSequence = 0;
}

} // namespace vncmp
