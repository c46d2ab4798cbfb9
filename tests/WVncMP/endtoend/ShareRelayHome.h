// The setting of an end-to-end share test: a framework of its own, the loopback desktop-share
// relay with one share registered, and a started session manager for the components. Torn down
// in reverse once the test's components are gone.
#pragma once

#include "sessionmanager/FrameworkHome.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/share/ShareTestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace share_e2e
{

class ShareRelayHome
{
public:
    ShareRelayHome() = default;
    ShareRelayHome(const ShareRelayHome&) = delete;
    ShareRelayHome& operator=(const ShareRelayHome&) = delete;
    ~ShareRelayHome()
    {
        if (sessions)
        {
            sessions->Stop();
            sessions->Release();
        }
        server.Stop();
    }

    // manualClock: the relay's time moves only when the test moves it.
    ::testing::AssertionResult Start(const std::string& name, const GUID& share, uint32_t checkCode,
                                     bool manualClock = false)
    {
        if (!home.Start(name) || !server.Start(home.Factory()))
            return ::testing::AssertionFailure() << "no framework or no relay";
        if (manualClock)
            server.UseManualClock();
        server.RegisterShare(share, checkCode);
        if (home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                            reinterpret_cast<void**>(&sessions)) != S_OK)
            return ::testing::AssertionFailure() << "no session manager";
        sessions->Start(false);
        return ::testing::AssertionSuccess();
    }

    FrameworkHome home;
    testbed::share::ShareTestServer server;
    ISessionManager2* sessions = nullptr;
};

} // namespace share_e2e
