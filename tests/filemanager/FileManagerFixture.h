// The file manager against stand-ins: a session layer whose events the test raises, a
// transfer component that records its starts, and a framework that hands that component out.
// The test thread plays the application's main thread and pumps it.
#pragma once

#include "FileMgrTestUtil.h"
#include "ModuleLogCapture.h"

#include "confproto/IFileMP2.h"
#include "fakes/NullSessionManager.h"
#include "frameclient/IComponentFactory.h"
#include "frameclient/MainThreadDispatcher.h"
#include "filemanager/FileManager.h"
#include "filemanager/JpegSize.h"
#include "sessionmanager/sessiondefine.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace filemgrtest {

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
        ++creates;
        lastAddr = addr;
        lastAppId = appId;
        m_notify = *notify;
        return createResult;
    }
    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        std::lock_guard guard(m_mutex);
        if (!m_sendScript.empty())
        {
            const HRESULT hr = m_sendScript.front();
            m_sendScript.pop_front();
            if (hr != S_OK)
                return hr;
        }
        m_sent.push_back(Text(std::vector<uint8_t>(data, data + length)));
        (void)session;
        return S_OK;
    }
    SESSION_EVENT2* GetSessionEvent(uint16_t session) override
    {
        std::lock_guard guard(m_mutex);
        auto& queue = m_events[session];
        if (queue.empty())
            return nullptr;
        Event* event = queue.front().release();
        queue.pop_front();
        return &event->event;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2* event) override
    {
        delete reinterpret_cast<Event*>(event);
        return S_OK;
    }
    HRESULT CloseSession(uint16_t session) override
    {
        std::lock_guard guard(m_mutex);
        closed.push_back(session);
        return S_OK;
    }

    // Queues one event of the session and announces it as the session layer does.
    void Raise(uint32_t code, const std::vector<uint8_t>& data = {}, uint16_t session = kSessionId)
    {
        auto event = std::make_unique<Event>();
        event->bytes = data;
        event->event.dwEvent = code;
        event->event.wSessionID = session;
        event->event.pData = event->bytes.empty() ? nullptr : event->bytes.data();
        event->event.dwDataLen = static_cast<uint32_t>(event->bytes.size());
        WBASE_NOTIFY notify;
        {
            std::lock_guard guard(m_mutex);
            m_events[session].push_back(std::move(event));
            notify = m_notify;
        }
        notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), session, 0,
                         notify.pUserData);
    }
    void Reply(const std::string& xml) { Raise(SESSION_EVENT_DATA, Payload(xml)); }
    void ScriptSends(std::initializer_list<HRESULT> results)
    {
        std::lock_guard guard(m_mutex);
        m_sendScript.insert(m_sendScript.end(), results);
    }
    std::vector<std::string> Sent()
    {
        std::lock_guard guard(m_mutex);
        return m_sent;
    }
    void ClearSent()
    {
        std::lock_guard guard(m_mutex);
        m_sent.clear();
    }

    int creates = 0;
    std::string lastAddr;
    uint16_t lastAppId = 0;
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
        uint8_t unattended = 0;
    };

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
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
        std::wcsncpy(url, L"http://files/x", capacity - 1);
        url[capacity - 1] = L'\0';
        return S_OK;
    }
    uint32_t GetErrorCode(uint32_t) override { return 0; }

    // One event of transfer id, raised on the calling thread as the component does.
    void Raise(uint32_t id, uint32_t event, uint16_t state = 0)
    {
        WBASE_NOTIFY notify;
        {
            std::lock_guard guard(m_mutex);
            notify = m_notify;
        }
        notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(event)),
                         (static_cast<uint32_t>(state) << 16) | id, 0, notify.pUserData);
    }
    std::vector<Start> Starts()
    {
        std::lock_guard guard(m_mutex);
        return m_starts;
    }

    bool initialized = false;
    uint32_t nextId = 41;
    std::vector<std::vector<uint32_t>> subFileRequests;
    std::vector<uint32_t> stopped;

private:
    uint32_t Record(const Start& start, const WBASE_NOTIFY* notify)
    {
        std::lock_guard guard(m_mutex);
        m_starts.push_back(start);
        m_notify = *notify;
        return nextId == 0 ? 0 : nextId++;
    }
    std::mutex m_mutex;
    WBASE_NOTIFY m_notify{};
    std::vector<Start> m_starts;
};

class FakeFactory final : public IComponentFactory
{
public:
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
        if (!(clsid == CLSID_FileMP2) || !(iid == IID_IFileMP2))
            return E_FAIL;
        *out = static_cast<IFileMP2*>(m_fileMP);
        return S_OK;
    }
    HRESULT EnumComponent(const GUID*, EnumComponentProc, void*) override { return E_NOTIMPL; }

private:
    FakeFileMP* m_fileMP;
};

class RecordingListNotify final : public IFileListNotify
{
public:
    HRESULT OnAddFile(const WFILELISTITEM* item) override
    {
        files.push_back(*item);
        return Add("AddFile " + Name(item));
    }
    HRESULT OnDelFile(const GUID*) override { return Add("DelFile"); }
    HRESULT OnAddDir(const WFILELISTITEM* item) override { return Add("AddDir " + Name(item)); }
    HRESULT OnDelDir(const GUID*) override { return Add("DelDir"); }
    HRESULT OnRenameRep(const GUID*, const wchar_t*, uint16_t result) override
    {
        return Add("Rename " + std::to_string(result));
    }
    HRESULT OnMoveFileRep(const GUID*, const GUID*, uint16_t result) override
    {
        return Add("Move " + std::to_string(result));
    }
    HRESULT OnLoginResult(uint32_t userId, uint8_t, int8_t save, uint32_t result) override
    {
        return Add("Login " + std::to_string(userId) + "," + std::to_string(save) + "," + std::to_string(result));
    }
    std::vector<std::string> calls;
    std::vector<WFILELISTITEM> files; // as added, newest last

private:
    static std::string Name(const WFILELISTITEM* item) { return WBASELIB::WideToUtf8(item->szDisplayName); }
    HRESULT Add(std::string call)
    {
        calls.push_back(std::move(call));
        return S_OK;
    }
};

// The per-file events a caller gets, as "event/state/item".
struct EventLog
{
    std::vector<std::string> events;
    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.nMsgID = 77;
        notify.pUserData = this;
        notify.pfnNotify = [](uint32_t, void* p1, uint64_t p2, uint32_t, void* user) {
            static_cast<EventLog*>(user)->events.push_back(
                std::to_string(reinterpret_cast<uintptr_t>(p1)) + "/" + std::to_string(p2 >> 16) + "/" +
                std::to_string(p2 & 0xFFFF));
            return true;
        };
        return notify;
    }
};

class FileManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DefaultMainLoop().BindToCurrentThread();
        HRESULT hr = E_FAIL;
        auto* inner = CFileManager::CreateInstance(nullptr, &factory, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(inner, nullptr);
        void* out = nullptr;
        ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IFileManager, &out), S_OK);
        manager = static_cast<IFileManager*>(out);
    }
    void TearDown() override
    {
        if (manager)
            manager->Release();
        DefaultMainLoop().Pump();
    }

    bool Pump(const std::function<bool()>& done)
    {
        return DefaultMainLoop().PumpUntil(done, std::chrono::seconds(10));
    }
    // Init, Login, session created, login sent and answered.
    void LogIn(uint8_t enableSave = 1)
    {
        ASSERT_EQ(manager->Init(&sessions, "/tmp/up/", "/tmp/down/"), S_OK);
        ASSERT_EQ(manager->Login(5, "tcp:127.0.0.1:1", "room-node", 1, 1001, 0, "user-node", L"Ann", "secret-pw",
                                 "room-pw", &list),
                  S_OK);
        sessions.Raise(SESSION_EVENT_CREATED);
        ASSERT_TRUE(Pump([&] { return !sessions.Sent().empty(); }));
        sessions.Reply("<cmd id=\"8800\"><Result val=\"0\"/><UserID val=\"42\"/><Right val=\"1\"/><EnableSaveFile val=\"" +
                       std::to_string(enableSave) + "\"/></cmd>");
        ASSERT_TRUE(Pump([&] { return !list.calls.empty(); }));
        sessions.ClearSent();
        list.calls.clear();
    }
    // Waits for the n-th request sent and answers its text.
    std::string SentAt(size_t n)
    {
        EXPECT_TRUE(Pump([&] { return sessions.Sent().size() > n; }));
        const auto sent = sessions.Sent();
        return sent.size() > n ? sent[n] : std::string();
    }

    conftest::ModuleLogCapture log;
    ScriptedSessions sessions;
    FakeFileMP fileMP;
    FakeFactory factory{&fileMP};
    RecordingListNotify list;
    EventLog events;
    IFileManager* manager = nullptr;
};

} // namespace filemgrtest
