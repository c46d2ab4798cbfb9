// Builds and sends the whiteboard session's messages. Bodies go through the writer's own
// conference message codec (flag byte, zlib for long ones) and the session's send window.
// A session that cannot take data now (its window is full) is no failure of ours: the packed
// message waits in an ordered backlog, with every later one while any waits, and goes out in
// order when the session can take data again (OnSendReady). No lock of its own: the messages
// share one send buffer and codec, so callers write from one thread at a time.
#pragma once

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfSendBacklog.h"
#include "framework/IMemoryAllocator.h"
#include "multiwhiteboard/IXMLDocMsgWriter.h"
#include "sessionmanager/isessionmanager.h"

#include <cstddef>
#include <cstdint>

class IConfigCenter;

namespace multiwhiteboard {

class XMLDocMsgWriter : public IXMLDocMsgWriter
{
public:
    // Configuration-centre key bounding the backlog, in bytes (decimal).
    static constexpr const char* kBacklogLimitKey = "multiwhiteboard.send.backlog.bytes";
    static constexpr size_t kDefaultBacklogLimit = 8u << 20;

    XMLDocMsgWriter();
    ~XMLDocMsgWriter() override;
    XMLDocMsgWriter(const XMLDocMsgWriter&) = delete;
    XMLDocMsgWriter& operator=(const XMLDocMsgWriter&) = delete;

    // False for a null pointer, a codec that cannot start, or no send buffer. Clears the
    // logged-in flag and drops what waited for an earlier session. The send buffer is held
    // until destruction: the allocator must outlive the writer.
    bool Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator, uint16_t sessionId);
    void SetLogin(bool loggedIn) { m_logged_in = loggedIn; }
    bool IsLoggedIn() const { return m_logged_in; }

    // The backlog's bound from the setting (kDefaultBacklogLimit without one).
    static size_t BacklogLimitFromConfig(IConfigCenter* config);
    void SetBacklogLimit(size_t bytes) { m_backlog.SetLimit(bytes); }
    // The session can take data again: sends what waits, oldest first. The number sent.
    size_t OnSendReady();
    size_t Waiting() const;

    bool WriteLoginReq(uint32_t userId, uint32_t secondId, const GUID& roomId) override;
    bool WriteByeReq() override;
    bool WriteGetDocReq() override;
    bool WriteClearDocReq() override;
    bool WriteInsertNode(uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                         const char* xml) override;
    bool WriteModifyNode(const char* path, const char* xml) override;
    bool WriteDeleteNode(const char* path) override;

private:
    bool Send(const uint8_t* body, uint32_t length);
    // The send buffer when logged in and the body fits; null otherwise.
    uint8_t* BodyBuffer(uint64_t length);

    bool m_logged_in = false;
    ISessionManager2* m_session_manager = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    IWBuffer* m_buffer = nullptr;
    uint16_t m_session_id = 0;
    ConfMsgCodec m_codec{false};
    ConfSendBacklog m_backlog{kDefaultBacklogLimit};
};

} // namespace multiwhiteboard
