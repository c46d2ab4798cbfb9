// A session manager that keeps every message handed to SendData per session and serves events
// that the test queues, so writers and sessions are checked byte for byte without a network.
#pragma once

#include "fakes/NullSessionManager.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace avmptest {

class RecordingSessionManager final : public NullSessionManager
{
public:
    // Owns copies of the address and the notify, so a test can read them after the caller's
    // buffers are gone.
    struct Created
    {
        std::string addr;
        int32_t type;
        uint16_t appId;
        WBASE_NOTIFY notify;
    };

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_ISessionManager2 || iid == IID_IUnknown)
        {
            *out = static_cast<ISessionManager2*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A constant count keeps nothing alive, so the test's object must outlive the sessions that
    // use it.
    uint32_t AddRef() override { return 2; }

    HRESULT SendData(uint16_t id, const uint8_t* data, int32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A failure set by the test returns before anything is stored, so Sent lists only accepted
        // messages.
        if (m_sendResult != S_OK)
            return m_sendResult;
        m_sent[id].emplace_back(data, data + length);
        return S_OK;
    }
    uint16_t CreateSessionEx(const char* addr, int32_t type, uint16_t appId, const WBASE_NOTIFY* notify,
                             int32_t) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A null address is kept as an empty string and a null notify as a zeroed one, whose null
        // pfnNotify makes Raise skip the call.
        m_created.push_back({addr ? addr : "", type, appId, notify ? *notify : WBASE_NOTIFY{}});
        // Ids count up from m_nextId. At 0 the counter stays there, so after SetNextId(0) every
        // attempt returns 0 yet is still recorded; handing out 65535 wraps the counter to 0 with
        // the same effect.
        return m_nextId ? m_nextId++ : 0;
    }
    uint16_t CreateSession(const char* addr, int32_t type, uint16_t appId, const WBASE_NOTIFY* notify) override
    {
        // Takes no lock here, because CreateSessionEx locks the same non-recursive mutex.
        return CreateSessionEx(addr, type, appId, notify, 0);
    }
    HRESULT CloseSession(uint16_t id) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed.push_back(id);
        return S_OK;
    }
    HRESULT SetSessionTimeout(uint16_t id, uint32_t ms) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_timeouts[id] = ms;
        return S_OK;
    }
    SESSION_EVENT2* GetSessionEvent(uint16_t id) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto& queue = m_events[id];
        if (queue.empty())
            return nullptr;
        // Moves the event from the queue to the heap, so the record's address stays valid until
        // FreeSessionEvent, whatever else is queued meanwhile.
        auto event = std::make_unique<Event>(std::move(queue.front()));
        queue.pop_front();
        // Set only now that the bytes have reached their final owner; an event without bytes gets
        // a null pData.
        event->record.pData = event->bytes.empty() ? nullptr : event->bytes.data();
        SESSION_EVENT2* record = &event->record;
        m_outstanding[record] = std::move(event);
        return record;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* event) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Releases the record together with its bytes. A pointer that is not outstanding, such as
        // one already freed, matches no entry and changes nothing.
        m_outstanding.erase(event);
        return S_OK;
    }

    // Answers GetSessionInfo with the TCP flag and keeps the options set, so a 4-byte option
    // reads back what was set.
    HRESULT GetSessionInfo(uint16_t, SESSION_INFO* info) override
    {
        if (!info)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *info = SESSION_INFO{};
        info->dwTcp = m_tcp ? 1 : 0;
        return S_OK;
    }
    HRESULT SetSessionOption(uint16_t id, int32_t option, const void* value, int32_t length) override
    {
        if (!value || length != 4)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_mutex);
        // Keyed by session and option together, so the same option on two sessions keeps two
        // values.
        std::memcpy(&m_options[{id, option}], value, 4);
        return S_OK;
    }
    HRESULT GetSessionOption(uint16_t id, int32_t option, void* value, int32_t* length) override
    {
        // A larger buffer is accepted, but only four bytes are written and length comes back as 4.
        // An option never set on this session fails with E_FAIL and leaves the buffer alone.
        if (!value || !length || *length < 4)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_options.find({id, option});
        if (it == m_options.end())
            return E_FAIL;
        std::memcpy(value, &it->second, 4);
        *length = 4;
        return S_OK;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sent.clear();
    }
    void SetTcp(bool tcp)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_tcp = tcp;
    }
    std::map<std::pair<uint16_t, int32_t>, int32_t> Options()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_options;
    }
    std::vector<uint16_t> Closed()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_closed;
    }

    // Queues an event and announces it through the session's notify, as the session layer does.
    void Raise(uint16_t id, uint32_t code, std::vector<uint8_t> bytes = {}, uint16_t eventId = 0)
    {
        WBASE_NOTIFY notify{};
        {
            // The lock ends with this block, before the notify runs: a callback that fetches its
            // event on this thread calls GetSessionEvent, which takes the same mutex.
            std::lock_guard<std::mutex> guard(m_mutex);
            Event event;
            event.record.dwEvent = code;
            // The event is queued under id in either case; a nonzero eventId only makes the record
            // name another session. Raise(7, code, {1, 2}) queues under 7 a record with wSessionID
            // 7 and dwDataLen 2.
            event.record.wSessionID = eventId ? eventId : id;
            event.bytes = std::move(bytes);
            event.record.dwDataLen = static_cast<uint32_t>(event.bytes.size());
            m_events[id].push_back(std::move(event));
            // The notify is that of the session created last, whichever id is raised; with none
            // created the event is queued without a call.
            if (!m_created.empty())
                notify = m_created.back().notify;
        }
        if (notify.pfnNotify)
            notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), id, 0,
                             notify.pUserData);
    }

    std::vector<std::vector<uint8_t>> Sent(uint16_t id)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Returns a copy; for an id that never sent, the lookup adds an empty list and returns
        // that.
        return m_sent[id];
    }
    size_t SentCount(uint16_t id)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sent[id].size();
    }
    std::vector<Created> CreatedSessions()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_created;
    }
    std::map<uint16_t, uint32_t> Timeouts()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_timeouts;
    }
    void SetSendResult(HRESULT hr)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Holds for all sessions and later sends until set again; S_OK resumes recording.
        m_sendResult = hr;
    }
    void SetNextId(uint16_t id)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_nextId = id;
    }

    uint16_t CreateSession2(const char* addr, int32_t type, uint16_t appId, const WBASE_NOTIFY* notify,
                            int32_t listen, bool) override
    {
        return CreateSessionEx(addr, type, appId, notify, listen);
    }

private:
    // The record points into bytes once it is handed out, so the two must live and die together.
    struct Event
    {
        SESSION_EVENT2 record{};
        std::vector<uint8_t> bytes;
    };

    std::mutex m_mutex;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> m_sent;
    std::map<uint16_t, std::deque<Event>> m_events;
    std::map<SESSION_EVENT2*, std::unique_ptr<Event>> m_outstanding;
    std::vector<Created> m_created;
    std::vector<uint16_t> m_closed;
    std::map<uint16_t, uint32_t> m_timeouts;
    HRESULT m_sendResult = S_OK;
    bool m_tcp = true;
    std::map<std::pair<uint16_t, int32_t>, int32_t> m_options;
    uint16_t m_nextId = 1;
};

} // namespace avmptest
