#include "multiwhiteboard/docmsg/XMLDocMsgHandler.h"

namespace multiwhiteboard {

bool XMLDocMsgHandler::Init(IMultiWBContainer* container, ISessionManager2* sessionManager,
                            IMemoryAllocator* allocator, uint16_t sessionId)
{
    if (!sessionManager || !allocator || !m_codec.Init(sessionManager, 1))
        return false;
    m_parser.SetContainer(container);
    m_allocator = allocator;
    m_session_id = sessionId;
    // A document half-sent on an earlier session must not be completed by this one's bytes.
    m_assembler.Reset();
    m_ready = true;
    return true;
}

bool XMLDocMsgHandler::ProcessMsg(const uint8_t* data, uint32_t length)
{
    if (!m_ready || !data || length < 3)
        return false;
    const char* text = nullptr;
    uint32_t textLength = 0;
    if (!m_codec.UnpackMsg(data, length, &text, &textLength))
        return false;
    // The codec's receive buffer is ours until the next unpack: strings are terminated in it.
    XMLDocMsg msg;
    if (!DecodeXMLDocMsg(reinterpret_cast<uint8_t*>(const_cast<char*>(text)), textLength, &msg))
        return false;
    if (msg.type != WBMSG_DOC_FRAGMENT)
        return DispatchXMLDocMsg(msg, &m_assembler, &m_parser);
    switch (m_assembler.Add(msg))
    {
    case XMLDocAssembler::Result::Dropped: return false;
    case XMLDocAssembler::Result::Pending: return true;
    case XMLDocAssembler::Result::Complete: break;
    }
    m_parser.ParseDoc(m_assembler.Text().c_str(), static_cast<uint32_t>(m_assembler.Text().size()));
    return true;
}

} // namespace multiwhiteboard
