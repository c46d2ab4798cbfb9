// Unpacks the whiteboard session's received messages, checks them, joins the fragments of the
// room's document and hands each message to the document parser. Runs on the worker thread.
// Refusals are silent: a hostile or broken peer gets no log line to flood.
#pragma once

#include "confproto/ConfMsgCodec.h"
#include "framework/IMemoryAllocator.h"
#include "multiwhiteboard/IMultiWBContainer.h"
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"
#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "sessionmanager/isessionmanager.h"

#include <cstdint>

namespace multiwhiteboard {

class XMLDocMsgHandler
{
public:
    XMLDocMsgHandler() = default;
    virtual ~XMLDocMsgHandler() = default;
    XMLDocMsgHandler(const XMLDocMsgHandler&) = delete;
    XMLDocMsgHandler& operator=(const XMLDocMsgHandler&) = delete;

    // False for a null session manager or allocator, or a codec that cannot start. Starts a
    // new session: a partly joined document is dropped.
    bool Init(IMultiWBContainer* container, ISessionManager2* sessionManager, IMemoryAllocator* allocator,
              uint16_t sessionId);
    // One session payload. True when it was handed on (a fragment when taken).
    virtual bool ProcessMsg(const uint8_t* data, uint32_t length);

    // A document is being joined (tests).
    bool Assembling() const { return m_assembler.Holding(); }
    // Bounds a document the peer may announce (bytes).
    void SetDocumentLimit(uint32_t bytes) { m_assembler = XMLDocAssembler(bytes); }

private:
    IMemoryAllocator* m_allocator = nullptr;
    uint16_t m_session_id = 0;
    XMLDocMsgParser m_parser;
    XMLDocAssembler m_assembler;
    ConfMsgCodec m_codec;
    bool m_ready = false;
};

} // namespace multiwhiteboard
