// The host component over real sessions behind the loopback desktop-share relay, with a
// row-coloured screen of 640 x 480, a recording injector and a counted keep-awake hold; a
// viewer is a bare session end that speaks RFB itself.
#pragma once

#include "HostRfbLink.h"
#include "LockedInjector.h"
#include "RelayViewer.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/endtoend/ShareRelayHome.h"
#include "sessionmanager/FrameworkHome.h"
#include "testbed/ShareEnd.h"
#include "testbed/share/ShareTestServer.h"
#include "vnchost/CVncHostMP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vnchost
{

using sharetest::ShareEnd;
using testbed::share::ShareBehaviour;
using testbed::share::ShareFault;
using testbed::share::ShareTestServer;

// The relay, the host and the viewers are all given this share and code, so changing one use alone
// would keep them from meeting.
constexpr GUID kShare = {0x7E570001, 0x0002, 0x0003, {8, 7, 6, 5, 4, 3, 2, 1}};
constexpr uint32_t kCode = 0x5EC2E7;
constexpr uint32_t kHostUser = 701;

// What the host tells its caller, and what it injects, seen from the test's thread.
class HostEvents
{
public:
    // The user pointer is the HostEvents object that SetUp stores in pUserData, so that object has
    // to outlive the host's callbacks.
    static bool Notify(uint32_t, void*, uint64_t, uint32_t event, void* user)
    {
        auto* self = static_cast<HostEvents*>(user);
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_events.push_back(event);
        self->m_changed.notify_all();
        return true;
    }
    // Searches the whole history, so an event that came before the call satisfies it at once, and
    // so does a second wait for the same event. Returns false after 30 seconds without it.
    bool WaitFor(uint32_t event)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        });
    }
    // The count is the total since the fixture began, not since this call: to wait for a second
    // login, pass 2.
    bool WaitForCount(uint32_t event, size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event)) >= count;
        });
    }
    // Returns a copy taken under the lock, so the caller can walk it while further events arrive.
    std::vector<uint32_t> Events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_events;
};

// The counter equals the number of holds alive, because construction adds one and destruction
// takes one away. It is kept by reference and must outlive each hold.
class CountedHold : public platform::IKeepAwake
{
public:
    explicit CountedHold(std::atomic<int>& live) : m_live(live) { ++m_live; }
    ~CountedHold() override { --m_live; }
    platform::KeepAwakeMechanism Mechanism() const override { return platform::KeepAwakeMechanism::SessionInhibitor; }

private:
    std::atomic<int>& m_live;
};

class HostRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(relay.Start("kes-vnchost", kShare, kCode, /*manualClock=*/true));

        HostPlatform parts;
        parts.geometry = std::make_unique<platform::FixedScreenGeometry>(platform::ScreenSize{640, 480});
        // Screen() is virtual and reaches a derived fixture's version here, since SetUp runs after
        // construction is complete.
        parts.screen = std::make_unique<HostScreenSource>(Screen());
        auto injector = std::make_unique<LockedInjector>();
        // The raw pointer has to be taken before the move below empties the unique_ptr.
        input = injector.get();
        parts.injector = std::move(injector);
        // A factory rather than a ready object: the hold is counted when the host asks for it, not
        // when the fixture is set up.
        parts.keepAwake = [this] { return std::make_unique<CountedHold>(holds); };
        parts.imageGeometry = std::make_unique<platform::FixedScreenGeometry>(platform::ScreenSize{64, 48});
        parts.imageGrabbers = [](const platform::ScreenRect& rect) { return std::make_unique<RowGrabber>(rect); };
        // Starts as a failure, so a creation that never writes the result cannot pass the check.
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* unknown = CVncHostMP::CreateWith(nullptr, home.Factory(), std::move(parts), &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVncHostMP, reinterpret_cast<void**>(&host)), S_OK);

        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &HostEvents::Notify;
        notify.nMsgID = 1234;
        notify.pUserData = &events;
        ASSERT_EQ(host->Initialize(sessions, &notify, nullptr, nullptr), S_OK);
    }
    // What the host shares: 640 x 480 rows.
    virtual HostScreenSource Screen() { return RowScreen(640, 480); }

    // Runs even when an assertion in SetUp failed, in which case host may still be null.
    void TearDown() override
    {
        // The relay and the session manager go with the relay's home, after the host.
        if (host) {
            // Stopping and releasing happen here, while the events and the hold counter that the
            // host was given still exist.
            host->StopHost();
            host->Release();
        }
    }

    HRESULT Start(const VncHostConfig& config = {})
    {
        return host->StartHost(&kShare, kHostUser, kCode, server.AppID(), server.KcpLink().c_str(), &config);
    }
    // A failed assertion leaves only this helper, not the calling test, so a caller that needs a
    // running host should check for a fatal failure. Both sides are awaited: the host's own login
    // event and the server's view of the host.
    void StartReady(const VncHostConfig& config = {})
    {
        ASSERT_EQ(Start(config), S_OK);
        ASSERT_TRUE(events.WaitFor(kEventLoggedIn));
        ASSERT_TRUE(server.WaitFor([&] { return server.HostReady(kShare, kHostUser); }));
    }

    // A viewer through the relay, its handshake done; the ServerInit it was served.
    std::unique_ptr<ShareEnd> Viewer(uint32_t user, Bytes& serverInit)
    {
        auto viewer = RelayViewer(home.Factory(), server.KcpLink(), server.AppID(), kShare, user, kHostUser, kCode,
                                  serverInit);
        // Does not stop the test, so the caller may get null and has to check before using the
        // viewer.
        EXPECT_TRUE(viewer);
        return viewer;
    }
    // The next framebuffer update the viewer receives from `from` on.
    bool NextUpdate(ShareEnd& viewer, size_t from, std::vector<HostRect>& rects)
    {
        // Lives outside the lambda so that repeated calls from Pump resume where the last one
        // stopped. Blocks that are not updates, or hold no rectangles, are passed over; rects is
        // meaningful only when the result is true.
        size_t at = from;
        return viewer.Pump([&] {
            for (; at < viewer.blocks.size(); ++at)
                if (ParseHostUpdate(viewer.blocks[at], rects) && !rects.empty())
                    return true;
            return false;
        });
    }
    // Must stay declared before the three references below, which are bound to its members.
    share_e2e::ShareRelayHome relay;
    FrameworkHome& home = relay.home;
    ShareTestServer& server = relay.server;
    // A reference to the relay's pointer, so it also shows a value set after the fixture was
    // constructed.
    ISessionManager2*& sessions = relay.sessions;
    IVncHostMP* host = nullptr;
    HostEvents events;
    // Not owned: the injector belongs to the parts handed to the host, so do not use this after
    // TearDown.
    LockedInjector* input = nullptr;
    std::atomic<int> holds{0};
};

} // namespace vnchost
