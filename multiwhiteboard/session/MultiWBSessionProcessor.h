// Owns the one session of a networked whiteboard: opens it, drains its events on the worker
// thread, tells the core container how it went, and hands received data to the message
// handler. Also owns the processor and writer that turn local changes into messages.
// Init, CreateSession and Close run on the container's caller thread, everything else on the
// worker thread.
#pragma once

#include "framework/IMemoryAllocator.h"
#include "multiwhiteboard/IMsgDispatcher.h"
#include "multiwhiteboard/IMultiWBContainer.h"
#include "multiwhiteboard/ISessionEventNotify.h"
#include "multiwhiteboard/docmsg/XMLDocMsgHandler.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"
#include "sessionmanager/isessionmanager.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

struct SESSION_EVENT2;

namespace multiwhiteboard {

class MultiWBSessionProcessor final : public ISessionMsgHandler
{
public:
    MultiWBSessionProcessor() = default;
    ~MultiWBSessionProcessor();
    MultiWBSessionProcessor(const MultiWBSessionProcessor&) = delete;
    MultiWBSessionProcessor& operator=(const MultiWBSessionProcessor&) = delete;

    void OnSessionMsg(uint32_t sessionId) override;
    // Takes the four only when none is null.
    void Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator, IMultiWBContainer* container,
              ISessionEventNotify* notify);
    void Close();
    // Opens the session towards the server; its outcome arrives later as events.
    bool CreateSession(ISessionMsgDispatcher* dispatcher, uint16_t appId, const char* serverAddr);

    uint16_t SessionId() const { return static_cast<uint16_t>(m_session_id.load(std::memory_order_acquire)); }
    XMLDocMsgProcessor* GetDocProcessor() { return &m_processor; }
    XMLDocMsgHandler* GetHandler() { return &m_handler; }

private:
    void ProcessEvent(const SESSION_EVENT2& event, uint32_t held);

    IMemoryAllocator* m_allocator = nullptr;
    ISessionManager2* m_session_manager = nullptr;
    IMultiWBContainer* m_container = nullptr;
    ISessionEventNotify* m_notify = nullptr;
    std::atomic<uint32_t> m_session_id{0};
    // The session layer announces a session once for many events; an announcement that comes
    // before CreateSession has published the id is kept and replayed, or the session stalls.
    std::mutex m_create_lock;
    bool m_creating = false;
    std::set<uint32_t> m_early;
    XMLDocMsgProcessor m_processor;
    XMLDocMsgHandler m_handler;
};

} // namespace multiwhiteboard
