// Turns the local changes of the boards into insert, modify and delete messages: each names its
// node by item path and carries it as compact XML text. Runs on its caller's thread; the
// writer it uses is shared, so callers write one at a time.
#pragma once

#include "multiwhiteboard/IXMLDocMsgProcessor.h"
#include "multiwhiteboard/IXMLDocMsgWriter.h"
#include "multiwhiteboard/docmsg/XMLDocMsgWriter.h"

#include <memory>

namespace multiwhiteboard {

class XMLDocMsgProcessor : public IXMLDocMsgProcessor
{
public:
    // With its own session writer.
    XMLDocMsgProcessor();
    // With another writer (tests, tools); the session operations below then do nothing.
    explicit XMLDocMsgProcessor(std::unique_ptr<IXMLDocMsgWriter> writer);
    virtual ~XMLDocMsgProcessor() = default;

    IXMLDocMsgWriter* GetWriter() { return m_writer.get(); }
    // Forwarded to the session writer.
    bool Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator, uint16_t sessionId);
    void SetLogin(bool loggedIn);
    // The session can take data again: what waits goes out in order. The number sent.
    size_t OnSendReady();

    void InitSel(uint32_t selected) override;
    void OnCloseAll(const uint32_t* ids, uint32_t count) override;
    void OnActive(uint32_t id) override;
    void OnDocClosed(uint32_t id) override;
    bool OnDocOpened(uint32_t id, uint32_t ignored, const WBData* data) override;
    bool OnFileAdded(uint32_t id, const GUID& file, uint32_t checkCode, uint16_t appId, const char* link) override;
    bool OnFileRemoved(uint32_t id, const GUID& file) override;
    bool OnObjectAdded(uint32_t id, int32_t page, const WBGraphicsObj* obj) override;
    bool OnObjectRemoved(uint32_t id, int32_t page, const WBGraphicsObj* obj) override;
    bool OnObjectModified(uint32_t id, int32_t page, const WBGraphicsObj* obj) override;
    bool OnToolChanged(uint32_t id, int32_t zoom, int32_t page) override;
    bool OnIndicatorChanged(uint32_t id, int32_t x, int32_t y) override;
    bool OnScrollChanged(uint32_t id, int32_t ignored, const WBPoint& point) override;
    bool OnAction(uint32_t id, const char* name) override;
    bool OnRotateChanged(uint32_t id, int32_t angle) override;
    bool OnBkColorChanged(uint32_t id, int32_t index) override;

private:
    std::unique_ptr<IXMLDocMsgWriter> m_writer;
    XMLDocMsgWriter* m_session_writer = nullptr; // m_writer, when it is the session writer
};

// Item path texts, as every peer writes them.
std::string BoardPath(uint32_t id);
std::string PagePath(uint32_t id, int32_t page);
std::string ObjectPath(uint32_t id, int32_t page, uint32_t objId);
std::string FilePath(uint32_t id, const std::string& guidText);

} // namespace multiwhiteboard
