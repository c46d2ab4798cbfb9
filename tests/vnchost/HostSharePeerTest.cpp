// Run inside xvfb-run at 5120 x 2880 (see CMakeLists.txt): the host made through the module
// list's class row shares the real screen, resized through RandR to each display size of the
// share-rectangle table; a viewer behind the loopback relay is served the rectangle's size.
#include "WVncMP/IVncHostMP.h"
#include "sessionmanager/FrameworkHome.h"
#include "RelayViewer.h"
#include "testbed/share/ShareTestServer.h"
#include "vnchost/VncHostConfig.h"
// Last: Xlib's macros (None) clash with names above.
#include "platform/x11/ScreenResizer.h"

#include <atomic>
#include <cstdlib>

namespace
{

using sharetest::Bytes;

constexpr GUID kShare = {0x7E570002, 0x0002, 0x0003, {8, 7, 6, 5, 4, 3, 2, 1}};
constexpr uint32_t kCode = 0x5EC2E8;
constexpr uint32_t kHostUser = 711;

// Never reset between cases, so a case compares it with the value it read before its own start.
std::atomic<int> g_loggedIn{0};

bool CountLogin(uint32_t, void*, uint64_t, uint32_t event, void*)
{
    if (event == 1)
        ++g_loggedIn;
    return true;
}

// One session manager and one share server serve the whole table, while each row gets a new host
// and a new viewer. The size the viewer reads in its handshake is compared with the row's share
// size.
TEST(HostSharePeer, ShareRectangleOfEachDisplaySize)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    x11test::ScreenResizer resizer;
    ASSERT_TRUE(resizer.Ready()) << "the server offers no RandR";
    // The largest row needs 5120 x 2880, so a smaller starting screen ends the test before any
    // host is made.
    ASSERT_EQ(resizer.StartWidth(), 5120);

    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-vnchost-share"));
    testbed::share::ShareTestServer server;
    ASSERT_TRUE(server.Start(home.Factory()));
    server.UseManualClock();
    server.RegisterShare(kShare, kCode);
    ISessionManager2* sessions = nullptr;
    home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                    reinterpret_cast<void**>(&sessions));
    ASSERT_NE(sessions, nullptr);
    sessions->Start(false);

    struct Case
    {
        int width, height;
        uint16_t shareWidth, shareHeight;
    };
    // 2560 and 3840 are halved and 5120 is quartered, while 1920 x 1080 stays as it is. 1366
    // becomes 1360, which is 85 x 16; the height 768 is kept.
    const Case cases[] = {{2560, 1440, 1280, 720}, {3840, 2160, 1920, 1080}, {5120, 2880, 1280, 720},
                          {1920, 1080, 1920, 1080}, {1366, 768, 1360, 768}};
    uint32_t viewerUser = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Resized before the host exists, so the host starts on the new size and need not follow a
        // change.
        resizer.Resize(c.width, c.height);
        IVncHostMP* host = nullptr;
        ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr,
                                                  reinterpret_cast<void**>(&host)),
                  S_OK);
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &CountLogin;
        ASSERT_EQ(host->Initialize(sessions, &notify, nullptr, nullptr), S_OK);
        const VncHostConfig config;
        // Read before StartHost: a login counted before that call returns would otherwise be part
        // of the baseline, and the wait below would never end well.
        const int before = g_loggedIn.load();
        ASSERT_EQ(host->StartHost(&kShare, kHostUser, kCode, server.AppID(), server.KcpLink().c_str(), &config), S_OK);
        ASSERT_TRUE(server.WaitFor([&] { return g_loggedIn.load() > before && server.HostReady(kShare, kHostUser); }));

        Bytes init;
        auto viewer = vnchost::RelayViewer(home.Factory(), server.KcpLink(), server.AppID(), kShare, ++viewerUser,
                                           kHostUser, kCode, init);
        ASSERT_TRUE(viewer);
        ASSERT_GE(init.size(), 4u);
        // Width and height lead the message as big-endian 16-bit values: 1280 arrives as the bytes
        // 5 and 0, and 5 << 8 | 0 is 1280.
        EXPECT_EQ((init[0] << 8) | init[1], c.shareWidth);
        EXPECT_EQ((init[2] << 8) | init[3], c.shareHeight);

        // The next row shares under the same share id and host user, so this host has to be gone
        // first.
        EXPECT_EQ(host->StopHost(), S_OK);
        host->Release();
    }
    sessions->Stop();
    sessions->Release();
    server.Stop();
}

} // namespace
