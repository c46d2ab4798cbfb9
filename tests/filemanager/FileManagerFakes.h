// Stand-ins for the file manager's neighbours: a session layer whose events the caller raises,
// a transfer component that records its starts, and a framework that hands that component out.
#pragma once

#include "FileMgrTestUtil.h"

#include "confproto/IFileMP2.h"
#include "fakes/NullSessionManager.h"
#include "frameclient/IComponentFactory.h"
#include "sessionmanager/sessiondefine.h"

#include <cstdint>
#include <cwchar>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace filemgrtest {

// Replaces the network side of the file manager with objects a test drives by hand. The session
// fake keeps the notify target given when a session is created, queues events per session and
// stores accepted sends as text; raising an event queues it and then calls that target. The
// transfer fake works the same way: a start is recorded together with its target, and later events
// go to the target of the latest start. The factory hands out that one transfer fake. A session or
// a start must therefore exist before an event is raised, because the target is empty until then.
constexpr uint16_t kSessionId = 7;

class ScriptedSessions final : public NullSessionManager
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_ISessionManager2)
        {
            *out = static_cast<ISessionManager2*>(this);
            return S_OK;
        }
        return NullSessionManager::QueryInterface(iid, out);
    }
    uint16_t CreateSession(const char* addr, int32_t, uint16_t appId, const WBASE_NOTIFY* notify) override
    {
        std::lock_guard guard(m_mutex);
        // Counts refused attempts too: one Login with createResult 0 and one with kSessionId leave
        // creates at 2.
        ++creates;
        lastAddr = addr;
        lastAppId = appId;
        // Copied by value, so Raise does not depend on the caller's structure staying alive. A
        // refused creation replaces the target as well.
        m_notify = *notify;
        return createResult;
    }
    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        std::lock_guard guard(m_mutex);
        // Each send uses up one scripted result. A failure returns before the data is stored, so
        // Sent() holds accepted sends only; a scripted S_OK, or an empty script, lets the send
        // through.
        if (!m_sendScript.empty())
        {
            const HRESULT hr = m_sendScript.front();
            m_sendScript.pop_front();
            if (hr != S_OK)
                return hr;
        }
        // The session id is not kept, so sends of different sessions share one list in the order
        // they were accepted.
        m_sent.push_back(Text(std::vector<uint8_t>(data, data + length)));
        (void)session;
        return S_OK;
    }
    SESSION_EVENT2* GetSessionEvent(uint16_t session) override
    {
        std::lock_guard guard(m_mutex);
        // An id that was never used gets an empty queue here and so yields null, just like a
        // drained one.
        auto& queue = m_events[session];
        if (queue.empty())
            return nullptr;
        // Ownership leaves the queue here. The receiver has to give the event back through
        // FreeSessionEvent, which deletes it.
        Event* event = queue.front().release();
        queue.pop_front();
        return &event->event;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* event) override
    {
        // The cast back relies on event being the first member of Event. Deleting the whole Event
        // also frees the bytes that pData points to.
        delete reinterpret_cast<Event*>(event);
        return S_OK;
    }
    HRESULT CloseSession(uint16_t session) override
    {
        std::lock_guard guard(m_mutex);
        // Closing is only recorded; events still queued for the session can be fetched afterwards.
        closed.push_back(session);
        return S_OK;
    }

    // Queues one event of the session and announces it as the session layer does.
    void Raise(uint32_t code, const std::vector<uint8_t>& data = {}, uint16_t session = kSessionId)
    {
        // Queued before the notice goes out, so a receiver that calls GetSessionEvent inside the
        // callback already finds the event.
        Queue(code, data, session);
        WBASE_NOTIFY notify;
        {
            // The lock covers only the copy. The callback may call SendData or GetSessionEvent,
            // which take the same non-recursive mutex and would deadlock if it were still held.
            std::lock_guard guard(m_mutex);
            notify = m_notify;
        }
        notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), session, 0,
                         notify.pUserData);
    }
    // Queues one event of the session without announcing it: the caller hands the notice over.
    void Queue(uint32_t code, const std::vector<uint8_t>& data = {}, uint16_t session = kSessionId)
    {
        auto event = std::make_unique<Event>();
        event->bytes = data;
        event->event.dwEvent = code;
        event->event.wSessionID = session;
        // Points into the event's own copy, so it must be set after bytes is filled. Moving the
        // unique_ptr into the queue leaves the Event in place and the pointer valid. Empty data
        // gives null and length 0.
        event->event.pData = event->bytes.empty() ? nullptr : event->bytes.data();
        event->event.dwDataLen = static_cast<uint32_t>(event->bytes.size());
        std::lock_guard guard(m_mutex);
        m_events[session].push_back(std::move(event));
    }
    void Reply(const std::string& xml) { Raise(SESSION_EVENT_DATA, Payload(xml)); }
    void ScriptSends(std::initializer_list<HRESULT> results)
    {
        std::lock_guard guard(m_mutex);
        // Appends to results not yet used rather than replacing them.
        m_sendScript.insert(m_sendScript.end(), results);
    }
    std::vector<std::string> Sent()
    {
        std::lock_guard guard(m_mutex);
        return m_sent;
    }
    // Restarts the numbering that index-based checks rely on: the next accepted send is element 0
    // again.
    void ClearSent()
    {
        std::lock_guard guard(m_mutex);
        m_sent.clear();
    }

    int creates = 0;
    std::string lastAddr;
    uint16_t lastAppId = 0;
    // Returned by CreateSession as it stands; a test sets 0 to have the creation refused.
    uint16_t createResult = kSessionId;
    std::vector<uint16_t> closed;

private:
    struct Event
    {
        SESSION_EVENT2 event{}; // first: the layer hands out its address
        std::vector<uint8_t> bytes;
    };
    std::mutex m_mutex;
    WBASE_NOTIFY m_notify{};
    std::deque<HRESULT> m_sendScript;
    std::vector<std::string> m_sent;
    std::map<uint16_t, std::deque<std::unique_ptr<Event>>> m_events;
};

// Records the starts; the test raises its events through the target of the last start.
class FakeFileMP final : public IFileMP2
{
public:
    struct Start
    {
        bool upload;
        uint32_t checkCode;
        uint16_t appId;
        std::string addr;
        std::wstring path;
        // The default lets StartSendFile list only the five fields before it. Both starts fill the
        // structure by position, so the field order matters.
        uint8_t unattended = 0;
    };

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are constants and Release destroys nothing; the object's life is that of the
    // variable the test declares.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown* manager) override
    {
        initialized = manager != nullptr;
        return S_OK;
    }
    uint32_t StartSendFile(const GUID*, uint32_t, uint32_t checkCode, uint16_t appId, const char* addr, uint8_t,
                           const wchar_t* path, const wchar_t*, const char*, const WBASE_NOTIFY* notify) override
    {
        return Record({true, checkCode, appId, addr, path}, notify);
    }
    uint32_t StartRecvFile(const GUID*, uint32_t, uint32_t checkCode, uint16_t appId, const char* addr,
                           const wchar_t* folder, const wchar_t*, uint8_t, const char*,
                           const WBASE_NOTIFY* notify, uint8_t unattended) override
    {
        return Record({false, checkCode, appId, addr, folder, unattended}, notify);
    }
    uint32_t GetSubFileCount(uint32_t) override { return 3; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, FILEMP_SUBFILE_INFO*) override { return S_OK; }
    HRESULT TransferSubFile(uint32_t id, uint32_t index, uint32_t range, uint8_t limit) override
    {
        std::lock_guard guard(m_mutex);
        // Stored in the order id, index, range, limit, with limit widened to 32 bits.
        subFileRequests.push_back({id, index, range, limit});
        return S_OK;
    }
    HRESULT StopFile(uint32_t id) override
    {
        std::lock_guard guard(m_mutex);
        stopped.push_back(id);
        return S_OK;
    }
    HRESULT GetProgress(uint32_t, uint32_t* total, uint32_t* done) override
    {
        if (total)
            *total = 4321;
        if (done)
            *done = 4321;
        return S_OK;
    }
    HRESULT GetFileUrl(uint32_t, wchar_t* url, uint32_t capacity) override
    {
        // wcsncpy writes no terminator when it has to cut the text, hence the explicit one below.
        // The capacity must be at least 1.
        std::wcsncpy(url, L"http://files/x", capacity - 1);
        url[capacity - 1] = L'\0';
        return S_OK;
    }
    uint32_t GetErrorCode(uint32_t) override { return 0; }
    HRESULT SetMeeting(uint32_t id) override
    {
        meeting = id;
        return S_OK;
    }
    HRESULT GiveBackUnattended(uint64_t) override { return S_OK; }

    // One event of transfer id, raised on the calling thread as the component does.
    void Raise(uint32_t id, uint32_t event, uint16_t state = 0)
    {
        WBASE_NOTIFY notify;
        {
            std::lock_guard guard(m_mutex);
            notify = m_notify;
        }
        // The state goes in the upper 16 bits and the id in the lower: state 2 of transfer 41
        // becomes 2 * 65536 + 41 = 131113. An id above 65535 would spill into the state.
        notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)),
                         (static_cast<uint32_t>(state) << 16) | id, 0, notify.pUserData);
    }
    std::vector<Start> Starts()
    {
        std::lock_guard guard(m_mutex);
        return m_starts;
    }

    bool initialized = false;
    uint32_t meeting = 0; // the last SetMeeting's
    // The first start gets 41, the next 42. Set to 0, it makes starts return 0.
    uint32_t nextId = 41;
    std::vector<std::vector<uint32_t>> subFileRequests;
    std::vector<uint32_t> stopped;

private:
    uint32_t Record(const Start& start, const WBASE_NOTIFY* notify)
    {
        std::lock_guard guard(m_mutex);
        m_starts.push_back(start);
        m_notify = *notify;
        // Zero is returned without counting on, so starts keep failing until a test sets another
        // value. Such a start has still been recorded and its target taken over.
        return nextId == 0 ? 0 : nextId++;
    }
    std::mutex m_mutex;
    WBASE_NOTIFY m_notify{};
    std::vector<Start> m_starts;
};

class FakeFactory final : public IComponentFactory
{
public:
    // Keeps a plain pointer, so the transfer fake must outlive the factory.
    explicit FakeFactory(FakeFileMP* fileMP) : m_fileMP(fileMP) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IComponentFactory)
        {
            *out = static_cast<IComponentFactory*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown*, void** out) override
    {
        // Both the class and the interface must match. Every successful call hands out the same
        // object, so a test sees all starts in one place.
        if (!(clsid == CLSID_FileMP2) || !(iid == IID_IFileMP2))
            return E_FAIL;
        *out = static_cast<IFileMP2*>(m_fileMP);
        return S_OK;
    }
    HRESULT EnumComponent(const GUID*, EnumComponentProc, void*) override { return E_NOTIMPL; }

private:
    FakeFileMP* m_fileMP;
};

} // namespace filemgrtest
