// What a connector or reconnector test stands on: a started framework in a private home and
// the session-layer context bound to it. Stop closes the socket that a successful dial handed
// over (the test owns it then) before everything goes.
#pragma once

#include "FrameworkHome.h"

#include "sessionmanager/sessionglobalconfig.h"
#include "sessionmanager/dialers/serveraddr.h"

#include "wbase/WClock.h"

#include <string>

struct DialerEnvironment
{
    bool Start(const std::string& name)
    {
        if (!home.Start(name))
            return false;
        EXPECT_EQ(config.Init(home.Factory(), false), S_OK);
        return !::testing::Test::HasFailure();
    }

    void Stop(uint32_t handedOverSock, uint16_t addrType)
    {
        if (handedOverSock && config.GetNetwork())
        {
            if (addrType == SERVER_ADDR_TCP)
                config.GetNetwork()->CloseTcpSock(handedOverSock);
            else
                config.GetNetwork()->CloseUdpSock(handedOverSock);
        }
        config.Release();
        WBASELIB::SetClockOffsetForTesting(0);
        home.Stop();
    }

    FrameworkHome home;
    CGlobalConfig config;
};
