// The client side of BM_IdleClient: the conference core's data container logs in at a login
// site's front server (the conference session stays open), the media processor component logs
// in at a media server with no source (the media session), then the program idles, running
// whatever the core hands to its main thread, until it is terminated. It prints "ready" once
// both logins succeeded, or "failed: <why>".
//
//   bench_idle_client <home> <login port> <media address link> <media guid> <user id> <check code>
#include "frameclient/FrameClient.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/ConfStates.h"
#include "modules/ModuleList.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The application's main loop as a UI toolkit runs it: blocked until something is posted.
class BlockingMainLoop final : public IMainThreadDispatcher
{
public:
    void Post(std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_posted.notify_all();
    }
    void PostAndWait(std::function<void()> task) override
    {
        if (IsMainThread())
        {
            task();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        Post([&] {
            task();
            std::lock_guard<std::mutex> guard(doneMutex);
            done = true;
            doneCv.notify_all();
        });
        std::unique_lock<std::mutex> lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }
    bool IsMainThread() const override { return std::this_thread::get_id() == m_owner; }

    // Runs posted tasks until `done` holds after one of them (or at once).
    void RunUntil(const std::function<bool()>& done)
    {
        while (!done())
        {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_posted.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

private:
    const std::thread::id m_owner = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

struct LoginResult final : LoginConfStateCallback
{
    int result = -1;
    bool heard = false;
    void OnActionResult(int value) override
    {
        result = value;
        heard = true;
    }
    void OnSessionClosed() override { heard = true; }
    void OnSessionCreateFailed() override { heard = true; }
};

// The media processor's login notification (mode 5), on the control session's thread.
struct MediaLogin
{
    std::mutex mutex;
    std::condition_variable cv;
    bool heard = false;
    uint64_t loggedIn = 0;

    static bool Proc(uint32_t, void* p1, uint64_t, uint32_t, void* user)
    {
        auto* self = static_cast<MediaLogin*>(user);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->heard = true;
        self->loggedIn = reinterpret_cast<uintptr_t>(p1);
        self->cv.notify_all();
        return true;
    }
};

int Fail(const char* why)
{
    std::printf("failed: %s\n", why);
    std::fflush(stdout);
    return 1;
}

bool ParseGuid(const char* text, GUID* guid)
{
    unsigned int d1 = 0;
    unsigned int d2 = 0;
    unsigned int d3 = 0;
    unsigned int b[8] = {};
    if (std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
                    &b[5], &b[6], &b[7]) != 11)
        return false;
    guid->Data1 = d1;
    guid->Data2 = static_cast<uint16_t>(d2);
    guid->Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = static_cast<uint8_t>(b[i]);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return Fail("usage: bench_idle_client <home> <login port> <media link> <media guid> <user id> <check code>");
    namespace fs = std::filesystem;
    const fs::path home = argv[1];
    fs::create_directories(home / "data");
    setenv("HOME", home.c_str(), 1);
    signal(SIGPIPE, SIG_IGN);
    {
        std::ofstream product(home / "config.xml");
        product << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<root><Version>2.3.1.0</Version><ProductID>P1</ProductID><ProductName>Kestrune</ProductName>"
                   "<EntranceSrvAppID>21</EntranceSrvAppID><FrontSrvAppID>22</FrontSrvAppID>"
                   "<RoomAppID>12</RoomAppID></root>";
    }
    GUID mediaGuid{};
    if (!ParseGuid(argv[4], &mediaGuid))
        return Fail("bad media guid");

    auto loop = std::make_shared<BlockingMainLoop>();
    SetMainThreadDispatcher(loop);
    FrameSetComponentModules(ComponentModuleList());
    CConfDataContainer container{nullptr};
    const std::string product = (home / "config.xml").string();
    const std::string data = (home / "data").string();
    if (!container.InitConfig(product.c_str(), data.c_str()) || !container.Init("", data.c_str()))
        return Fail("the data container did not start");

    // The conference session: the front login at the login site, which stays open.
    LoginParam login;
    login.bSetServerAddr = 1;
    login.strLastServerAddr = "127.0.0.1";
    login.strLastUserName = "demo";
    login.strUserPassword = "demo";
    container.SetLoginInfoToCache(login);
    NetworkParam net;
    container.GetLoginNetworkParamFromCache(net);
    net.bSetServerPort = 1;
    net.dwServerPort = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    container.SetLoginNetworkParamToCache(net);
    LoginResult result;
    auto* state = static_cast<LoginConfState*>(container.GetStateController()->GetState(2));
    state->SetUICallback(&result);
    state->LoginServer();
    loop->RunUntil([&] { return result.heard; });
    state->SetUICallback(nullptr);
    if (result.result != 0 || container.GetLoginSessionID() == 0)
        return Fail("the conference login was refused");

    // The media session: the media processor logged in, with no source.
    IMultiAVMP* media = nullptr;
    if (container.m_pComponentFactory->CreateComponent(wmultiavmp::CLSID_MultiAVMP, IID_IMultiAVMP, nullptr,
                                                       reinterpret_cast<void**>(&media)) != S_OK ||
        !media || media->Initialize(nullptr, nullptr, container.m_pSessionManager) != S_OK)
        return Fail("the media processor could not be made");
    MediaLogin mediaLogin;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &MediaLogin::Proc;
    notify.nMsgID = 203;
    notify.pUserData = &mediaLogin;
    if (media->Login2(mediaGuid, static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)),
                      static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)), 31, argv[3], &notify, false) != S_OK)
        return Fail("the media login could not be started");
    {
        std::unique_lock<std::mutex> lock(mediaLogin.mutex);
        if (!mediaLogin.cv.wait_for(lock, std::chrono::seconds(30), [&] { return mediaLogin.heard; }) ||
            mediaLogin.loggedIn == 0)
            return Fail("the media login was refused");
    }

    std::printf("ready\n");
    std::fflush(stdout);
    // Idle until terminated: SIGTERM ends the process where it waits.
    loop->RunUntil([] { return false; });
    return 0;
}
