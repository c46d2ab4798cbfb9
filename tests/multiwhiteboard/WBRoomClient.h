// One participant of a whiteboard room in the tests against the test whiteboard server, and a
// way to run code on a core's worker thread.
#pragma once

#include "MockFileManager.h"
#include "WBCompare.h"
#include "WBStandIns.h"

#include "multiwhiteboard/session/MsgDispatcher.h"
#include "multiwhiteboard/container/MultiWBContainer.h"
#include "multiwhiteboard/MultiWhiteBoard.h"
#include "multiwhiteboard/MultiWhiteBoardModule.h"
#include "multiwhiteboard/container/WBContainer.h"
#include "sessionmanager/session/wsessionmanager.h"
#include "testbed/whiteboard/WBTestServer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace wbtest {

using testbed::whiteboard::WBTestServer;

inline constexpr GUID kRoom{0x5EED0001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr uint32_t kCheckCode = 0xC0DE;

// Runs a function on a core's worker, after everything queued before it: the worker is the
// only thread that touches the boards and the notify's record, so tests read them there.
class OnWorker : public ILocalConvertMsgHander
{
public:
    void OnMsg(HandlerMsg* msg) override { (*static_cast<std::function<void()>*>(msg->payload))(); }
    static void Run(MultiWBContainer* core, const std::function<void()>& fn)
    {
        static OnWorker runner;
        std::promise<void> done;
        std::function<void()> call = [&] {
            fn();
            done.set_value();
        };
        core->GetDispatcher()->LocalConvertChannel()->SetHandler(&runner);
        core->GetDispatcher()->Post(WBMSG_DISPATCH_LOCALCONVERT, 0, 0, &call);
        done.get_future().wait();
    }
};

// The core the next component makes: the tests keep it to look inside.
inline MultiWBContainer* g_nextCore = nullptr;
inline IMultiWBCore* TakeNextCore()
{
    return std::exchange(g_nextCore, nullptr);
}

// What the test compares of a board: its records as ExpectSameBoard sees them.
inline std::string BoardText(const WBData& data)
{
    const WBStatusData& s = data.m_status;
    return Line("page %d zoom %d angle %d color %06X scroll %d,%d name %s pages %d ", s.m_page, s.m_zoom,
                s.m_rotationangle, s.m_bkcolor, s.m_lefttop_position.x, s.m_lefttop_position.y, s.m_name.c_str(),
                data.m_document.m_page_count) +
           DocumentText(data.m_document);
}

// One participant: its own session manager, a whiteboard component and the core inside it.
// The file manager component is a mock unless the test gives a real one.
class Client
{
public:
    Client(IComponentFactory* factory, uint32_t userId, IUnknown* fileManager = nullptr) : m_userId(userId)
    {
        EXPECT_EQ(factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                           reinterpret_cast<void**>(&sessions)),
                  S_OK);
        EXPECT_EQ(sessions->Start(true), S_OK);
        EXPECT_EQ(factory->CreateComponent(CLSID_MultiWhiteBoard, IID_IWMultiWhiteBoard, nullptr,
                                           reinterpret_cast<void**>(&board)),
                  S_OK);
        core = new MultiWBContainer();
        g_nextCore = core;
        static_cast<IMultiWhiteBoardImp*>(board)->SetCoreFactoryForTesting(&TakeNextCore);
        EXPECT_EQ(board->Initialize(sessions, fileManager ? fileManager : &files), S_OK);
    }
    ~Client()
    {
        if (board)
        {
            board->Destroy();
            board->Release();
        }
        delete core;
        if (sessions)
        {
            sessions->Stop();
            sessions->Release();
        }
    }

    bool Join(const WBTestServer& server, uint32_t checkCode = kCheckCode, const char* folder = "/tmp/")
    {
        return board->Create(2, kRoom, m_userId, checkCode, server.AppID(), server.Link().c_str(), folder,
                             &notify) == S_OK;
    }
    // Waits until the condition, read on the worker, holds.
    bool Eventually(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            bool holds = false;
            OnWorker::Run(core, [&] { holds = done(); });
            if (holds)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            idle();
        }
    }
    bool Heard(const std::string& line, size_t times = 1)
    {
        return Eventually([&] { return Count(line) >= times; });
    }
    // Worker thread only.
    size_t Count(const std::string& prefix)
    {
        return static_cast<size_t>(std::count_if(notify.calls.begin(), notify.calls.end(), [&](const std::string& c) {
            return c.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    bool LoggedIn() { return Heard("OnLoginRep 0") && Heard("OnGetDocRep"); }
    std::string Board(uint32_t id)
    {
        std::string text;
        OnWorker::Run(core, [&] {
            if (WBContainer* b = core->FindWBContainer(id))
                text = BoardText(*b->GetWBData());
        });
        return text;
    }
    // Everything heard so far, one call a line: for failure messages.
    std::string Heard()
    {
        std::string text;
        OnWorker::Run(core, [&] {
            for (const std::string& call : notify.calls)
                text += call + "\n";
        });
        return text;
    }
    size_t CountOnWorker(const std::string& prefix)
    {
        size_t n = 0;
        OnWorker::Run(core, [&] { n = Count(prefix); });
        return n;
    }

    const uint32_t m_userId;
    ISessionManager2* sessions = nullptr;
    IWMultiWhiteBoard* board = nullptr;
    MultiWBContainer* core = nullptr;
    MockFileManager files;
    RecordingNotify notify; // written and read on the worker only
    // What the test thread does between two looks at the worker.
    std::function<void()> idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
};

} // namespace wbtest
