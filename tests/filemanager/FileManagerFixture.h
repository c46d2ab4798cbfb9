// The file manager against the stand-ins of FileManagerFakes.h. The test thread plays the
// application's main thread and pumps it.
#pragma once

#include "FileManagerFakes.h"
#include "FileMgrTestUtil.h"
#include "ModuleLogCapture.h"

#include "frameclient/MainThreadDispatcher.h"
#include "filemanager/FileManager.h"
#include "filemanager/JpegSize.h"
#include "sessionmanager/sessiondefine.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace filemgrtest {

// Sets up a file manager on the fakes and turns its callbacks into strings that tests compare.
// List callbacks and per-file events are appended to logs, while the fixture binds the main loop
// to the test thread, creates the manager and releases it at the end. Nothing queued on that loop
// runs by itself: a test acts, then pumps until the expected request or callback shows up. The
// login helper takes the manager to a logged-in state and empties the logs, so tests count from
// zero after it.
class RecordingListNotify final : public IFileListNotify
{
public:
    HRESULT OnAddFile(const WFILELISTITEM* item) override
    {
        // Copies the whole structure, so a test can check fields that the text in calls leaves
        // out.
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
        // The fields are user id, save flag and result, so "Login 42,1,0" is user 42 with saving
        // enabled and result 0. The second argument is not recorded.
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
        // The log's address travels as user data, because the lambda captures nothing so that it
        // can become a plain function pointer. The log must stay in place while events can arrive.
        notify.pUserData = this;
        notify.pfnNotify = [](uint32_t, void* p1, uint64_t p2, uint32_t, void* user) {
            // Undoes the packing of FakeFileMP::Raise: 131113 splits into state 2 and item 41,
            // logged as "event/2/41".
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
        // Comes before the manager is created, so that work posted to the main loop is run by this
        // thread's pumping.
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
        // Null when SetUp stopped at a failed assertion.
        if (manager)
            manager->Release();
        // Runs what is still queued while the fakes and the list are alive; they are destroyed
        // only after TearDown.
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
        // The reply below must not overtake the login request, so the request has to be out first.
        ASSERT_TRUE(Pump([&] { return !sessions.Sent().empty(); }));
        sessions.Reply("<cmd id=\"8800\"><Result val=\"0\"/><UserID val=\"42\"/><Right val=\"1\"/><EnableSaveFile val=\"" +
                       std::to_string(enableSave) + "\"/></cmd>");
        ASSERT_TRUE(Pump([&] { return !list.calls.empty(); }));
        // Drops the login traffic, so a test's first request is SentAt(0) and its first callback
        // is calls[0].
        sessions.ClearSent();
        list.calls.clear();
    }
    // Waits for the n-th request sent and answers its text.
    std::string SentAt(size_t n)
    {
        EXPECT_TRUE(Pump([&] { return sessions.Sent().size() > n; }));
        // One snapshot serves both the size check and the access. After a timeout the failure is
        // already noted and an empty string comes back instead of an out-of-range read.
        const auto sent = sessions.Sent();
        return sent.size() > n ? sent[n] : std::string();
    }

    conftest::ModuleLogCapture log;
    ScriptedSessions sessions;
    FakeFileMP fileMP;
    // Declared after fileMP, so it is destroyed before the object it points to.
    FakeFactory factory{&fileMP};
    RecordingListNotify list;
    EventLog events;
    IFileManager* manager = nullptr;
};

} // namespace filemgrtest
