// Run inside dbus-run-session (see CMakeLists.txt): the host made through the module list holds
// the session's idle inhibitor, a fake on the private bus, from StartHost to StopHost. (That the
// hold also ends with a killed process is the keep-awake's own peer test: the hold belongs to
// the process's bus connection.)
#include "FakeScreenSaver.h"
#include "OneSessionManager.h"

#include "WVncMP/IVncHostMP.h"
#include "sessionmanager/FrameworkHome.h"
#include "vnchost/VncHostConfig.h"

#include <gtest/gtest.h>

namespace
{

TEST(HostKeepAwakePeer, TheShareHoldsTheIdleInhibitorUntilStopHost)
{
    FakeScreenSaver fake;
    ASSERT_TRUE(fake.Ready());
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-vnchost-awake"));
    IVncHostMP* host = nullptr;
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr, reinterpret_cast<void**>(&host)),
              S_OK);
    vnchost::OneSessionManager sessions;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    ASSERT_EQ(host->Initialize(&sessions, &notify, nullptr, nullptr), S_OK);
    const GUID share = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const VncHostConfig config;
    EXPECT_EQ(fake.WaitFor([](const auto&) { return true; }).inhibits, 0);
    ASSERT_EQ(host->StartHost(&share, 1, 2, 9, "KCP:127.0.0.1:1;", &config), S_OK);
    auto state = fake.WaitFor([](const auto& s) { return s.holds.size() == 1; });
    EXPECT_EQ(state.inhibits, 1);
    EXPECT_EQ(host->StopHost(), S_OK);
    state = fake.WaitFor([](const auto& s) { return s.holds.empty(); });
    EXPECT_EQ(state.uninhibits, 1);
    host->Release();
}

} // namespace
