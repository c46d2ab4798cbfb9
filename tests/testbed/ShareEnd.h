// One end of a desktop share as a client sees it: its own session manager, one session to the
// relay, and the client's framing processor over it. Everything runs on the test's thread: the
// events are taken and parsed while the test waits for a state (Pump).
#pragma once

#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "frameclient/IComponentFactory.h"
#include "framework/MemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/sessiondefine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sharetest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

struct Feedback
{
    uint16_t total, weak, delay, flowCmd;
};

class ShareEnd : public vncmp::IVncMPMsgReader
{
public:
    // Session type 0 is the reliable session over TCP, type 2 the reliable-UDP one.
    ShareEnd(IComponentFactory* factory, const std::string& link, uint16_t app, uint32_t capacity,
             int32_t sessionType = 0)
    {
        m_allocator.Init(128, 1 << 20, 2);
        factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                 reinterpret_cast<void**>(&m_sessions));
        if (!m_sessions)
            return;
        m_sessions->Start(false);
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        m_notify.pfnNotify = &ShareEnd::Notify;
        m_notify.pUserData = this;
        m_session = m_sessions->CreateSession(link.c_str(), sessionType, app, &m_notify);
        processor.Init(m_sessions, &m_allocator, this, m_session, capacity);
        // Nothing can be sent before the session exists.
        Pump([&] { return created || closed; });
    }
    ~ShareEnd() override
    {
        processor.Destroy();
        if (m_sessions) {
            m_sessions->Stop();
            m_sessions->Release();
        }
    }
    ShareEnd(const ShareEnd&) = delete;
    ShareEnd& operator=(const ShareEnd&) = delete;

    // Takes events until done() holds; false when it does not within the time.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            // The session wakes us only when an event finds its queue empty: one that comes
            // between an empty look and the wait must still end the wait, or it would sit there
            // until the wait's time-out.
            uint64_t seen = 0;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                seen = m_wakeUps;
            }
            SESSION_EVENT2* event = m_sessions ? m_sessions->GetSessionEvent(m_session) : nullptr;
            if (!event) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_cv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + 50ms),
                                     [&] { return m_wakeUps != seen; }) &&
                    std::chrono::steady_clock::now() > deadline)
                    return done();
                continue;
            }
            switch (event->dwEvent) {
            case SESSION_EVENT_CREATED: created = true; break;
            case SESSION_EVENT_CREATE_FAILED:
            case SESSION_EVENT_CLOSED: closed = true; break;
            case SESSION_EVENT_DATA:
                if (event->pData)
                    processor.ParseMessage(event->pData, event->dwDataLen);
                break;
            case SESSION_EVENT_SEND_READY: processor.FlushQueue(); break;
            default: break;
            }
            m_sessions->FreeSessionEvent(m_session, event);
        }
        return true;
    }
    // Writes a block and keeps pumping until the processor has nothing waiting.
    bool WriteAll(const Bytes& block)
    {
        processor.Write(block.data(), static_cast<uint32_t>(block.size()));
        return Pump([&] { return processor.GetQueuedCount() == 0; });
    }
    // The blocks received so far, joined, from `from` on.
    Bytes Stream(size_t from = 0) const
    {
        Bytes all;
        for (size_t i = from; i < blocks.size(); ++i)
            all.insert(all.end(), blocks[i].begin(), blocks[i].end());
        return all;
    }

    int32_t OnHostLoginRep(const uint8_t*, uint32_t, uint16_t result, uint8_t version) override
    {
        hostLogins.push_back({result, version});
        return 0;
    }
    int32_t OnHostBye(const uint8_t*, uint32_t) override
    {
        ++hostByes;
        return 0;
    }
    int32_t OnViewLoginRep(const uint8_t*, uint32_t, uint32_t, uint16_t result) override
    {
        viewLogins.push_back(result);
        return 0;
    }
    int32_t OnViewBye(const uint8_t*, uint32_t, uint32_t) override
    {
        ++viewByes;
        return 0;
    }
    int32_t OnVncData(const uint8_t* data, uint32_t length) override
    {
        ++delivered;
        if (keepBlocks)
            blocks.emplace_back(data, data + length);
        return 0;
    }
    int32_t OnFeedBack(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd) override
    {
        feedbacks.push_back({total, weak, delay, flowCmd});
        return 0;
    }

    vncmp::CVncMPMsgProcessor processor;
    bool created = false;
    bool closed = false;
    std::vector<std::pair<uint16_t, uint8_t>> hostLogins; // result, server version
    std::vector<uint16_t> viewLogins;
    int hostByes = 0;
    int viewByes = 0;
    std::vector<Bytes> blocks;
    // Blocks delivered, kept or not: a benchmark that only counts clears keepBlocks, as a
    // plain session's sink copies nothing either.
    size_t delivered = 0;
    bool keepBlocks = true;
    std::vector<Feedback> feedbacks;

private:
    static bool Notify(uint32_t, void*, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<ShareEnd*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        ++self->m_wakeUps;
        self->m_cv.notify_all();
        return true;
    }

    CMemoryAllocator m_allocator{nullptr};
    ISessionManager2* m_sessions = nullptr;
    WBASE_NOTIFY m_notify{};
    uint16_t m_session = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_wakeUps = 0; // under m_mutex
};

} // namespace sharetest
