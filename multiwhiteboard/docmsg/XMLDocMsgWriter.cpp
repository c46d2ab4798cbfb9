/*
 * Builds message bodies and passes them to Send, which packs them with the codec and hands them to
 * the backlog for the session. The login, bye, get and clear bodies come in a vector of their own;
 * insert, modify and delete are written straight into the one buffer Init allocated. Init must
 * succeed first, then the login request can go; the other messages are refused until
 * SetLogin(true).
 */
#include "multiwhiteboard/docmsg/XMLDocMsgWriter.h"

#include "framework/IConfigCenter.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"

namespace multiwhiteboard {

XMLDocMsgWriter::XMLDocMsgWriter() = default;

XMLDocMsgWriter::~XMLDocMsgWriter()
{
    if (m_buffer)
        m_buffer->Release();
    m_codec.FreeBuffers();
}

bool XMLDocMsgWriter::Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator, uint16_t sessionId)
{
    // Checked before the members below change: a null pointer or a codec that does not start
    // leaves the session id, backlog and buffer as they were.
    if (!sessionManager || !allocator || !m_codec.Init(sessionManager, 1))
        return false;
    // What waited for an earlier session belongs to a session that is gone.
    m_backlog.Drop(m_session_id);
    m_session_manager = sessionManager;
    m_allocator = allocator;
    m_session_id = sessionId;
    m_logged_in = false;
    // A second Init gives back the earlier buffer; the pointer is cleared so that the destructor
    // does not release it again if Alloc fails.
    if (m_buffer)
    {
        m_buffer->Release();
        m_buffer = nullptr;
    }
    return m_allocator->Alloc(kWBMaxBodyLength, &m_buffer) == 0 && m_buffer;
}

size_t XMLDocMsgWriter::BacklogLimitFromConfig(IConfigCenter* config)
{
    int64_t bytes = 0;
    // A missing, zero or negative setting gives the default, 8 << 20 = 8388608 bytes.
    if (!config || !config->GetInt(kBacklogLimitKey, &bytes) || bytes <= 0)
        return kDefaultBacklogLimit;
    return static_cast<size_t>(bytes);
}

size_t XMLDocMsgWriter::OnSendReady()
{
    if (!m_session_manager || m_session_id == 0)
        return 0;
    return m_backlog.OnSendReady(m_session_manager, m_session_id);
}

size_t XMLDocMsgWriter::Waiting() const
{
    return m_backlog.GetCount(m_session_id);
}

bool XMLDocMsgWriter::Send(const uint8_t* body, uint32_t length)
{
    if (m_session_id == 0 || !m_session_manager)
        return false;
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    if (!m_codec.PackMsg(reinterpret_cast<const char*>(body), length, &payload, &payloadLength))
        return false;
    const HRESULT hr = m_backlog.Send(m_session_manager, m_session_id, payload, payloadLength);
    if (hr == E_OUTOFMEMORY)
        WBLog("XMLDocMsgWriter::Send Fail, backlog full, message of %u bytes dropped.", length);
    // Kept for send-ready counts as handed over: it goes out, in order, once the window drains.
    return hr == S_OK || hr == S_FALSE;
}

uint8_t* XMLDocMsgWriter::BodyBuffer(uint64_t length)
{
    // The length comes in 64 bits, so a very long body is held against the limit before Send takes
    // it as 32 bits.
    if (!m_logged_in || !m_buffer || length > kWBMaxBodyLength)
        return nullptr;
    void* data = nullptr;
    uint32_t size = 0;
    if (m_buffer->GetBuffer(&data) != 0 || m_buffer->GetBufferSize(&size) != 0 || size < length)
        return nullptr;
    return static_cast<uint8_t*>(data);
}

bool XMLDocMsgWriter::WriteLoginReq(uint32_t userId, uint32_t secondId, const GUID& roomId)
{
    // No login check here, as this request is what asks for the login; the body has its own vector
    // and does not need the send buffer.
    const std::vector<uint8_t> body = BuildLoginBody(userId, secondId, roomId);
    return Send(body.data(), static_cast<uint32_t>(body.size()));
}

bool XMLDocMsgWriter::WriteByeReq()
{
    if (!m_logged_in)
        return false;
    const std::vector<uint8_t> body = BuildBareBody(WBMSG_BYE);
    return Send(body.data(), static_cast<uint32_t>(body.size()));
}

bool XMLDocMsgWriter::WriteGetDocReq()
{
    if (!m_logged_in)
        return false;
    const std::vector<uint8_t> body = BuildBareBody(WBMSG_GETDOC_REQ);
    return Send(body.data(), static_cast<uint32_t>(body.size()));
}

bool XMLDocMsgWriter::WriteClearDocReq()
{
    if (!m_logged_in)
        return false;
    const std::vector<uint8_t> body = BuildBareBody(WBMSG_CLEARDOC);
    return Send(body.data(), static_cast<uint32_t>(body.size()));
}

bool XMLDocMsgWriter::WriteInsertNode(uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                                      const char* xml)
{
    // The length must be worked out from the same arguments that WriteInsertBody gets, or the
    // check in BodyBuffer would not cover what is written.
    uint8_t* out = BodyBuffer(InsertBodyLength(path, reserved, xml));
    if (!out)
        return false;
    return Send(out, WriteInsertBody(out, operation, flag, path, reserved, xml));
}

bool XMLDocMsgWriter::WriteModifyNode(const char* path, const char* xml)
{
    uint8_t* out = BodyBuffer(ModifyBodyLength(path, xml));
    if (!out)
        return false;
    return Send(out, WriteModifyBody(out, path, xml));
}

bool XMLDocMsgWriter::WriteDeleteNode(const char* path)
{
    uint8_t* out = BodyBuffer(DeleteBodyLength(path));
    if (!out)
        return false;
    return Send(out, WriteDeleteBody(out, path));
}

} // namespace multiwhiteboard
