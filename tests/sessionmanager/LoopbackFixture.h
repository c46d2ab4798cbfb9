// A started framework (real network and allocators) in a private home folder, a loopback pair
// of sessions on top, and the process clock put back after each test.
#pragma once

#include "FrameworkHome.h"
#include "LogCapture.h"
#include "SessionLoopback.h"

#include "sessionmanager/timers/timermanager.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

class LoopbackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("sessionpair"));
        m_factory = m_home.Factory();
    }
    void TearDown() override
    {
        m_pair.reset();
        WBASELIB::SetClockOffsetForTesting(0);
        TimerManager::ReleaseInstance();
        m_factory = nullptr;
        m_home.Stop();
    }

    // A pair with both sides established.
    SessionLoopback& Connected(const LoopbackOptions& options = {})
    {
        LogCapture log;
        m_pair = std::make_unique<SessionLoopback>(m_factory, options);
        EXPECT_TRUE(m_pair->Ok());
        const bool connected = m_pair->Connect();
        EXPECT_TRUE(connected);
        if (!connected)
            for (const auto& line : log.Lines())
                ADD_FAILURE() << line.second;
        return *m_pair;
    }
    SessionLoopback& Unconnected(const LoopbackOptions& options = {})
    {
        m_pair = std::make_unique<SessionLoopback>(m_factory, options);
        EXPECT_TRUE(m_pair->Ok());
        return *m_pair;
    }
    // Moves the process clocks forward by ms on top of what was added before.
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

    FrameworkHome m_home;
    IComponentFactory* m_factory = nullptr;
    std::unique_ptr<SessionLoopback> m_pair;
};

// Prints the session layer's lines when the test has failed by the time it goes out of scope.
struct DumpLogOnFailure
{
    LogCapture& log;
    ~DumpLogOnFailure()
    {
        if (!::testing::Test::HasFailure())
            return;
        size_t n = 0;
        for (const auto& line : log.Lines())
            if (line.second.find("ession") != std::string::npos && ++n < 120)
                std::fprintf(stderr, "LOG %s", line.second.c_str());
    }
};

// Payload helpers: message i carries its index, so order, loss and duplicates show.
inline std::vector<uint8_t> Message(uint32_t index, uint32_t size)
{
    std::vector<uint8_t> m(std::max<uint32_t>(size, 4));
    for (size_t k = 0; k < m.size(); ++k)
        m[k] = static_cast<uint8_t>(index * 31 + k);
    m[0] = static_cast<uint8_t>(index >> 24);
    m[1] = static_cast<uint8_t>(index >> 16);
    m[2] = static_cast<uint8_t>(index >> 8);
    m[3] = static_cast<uint8_t>(index);
    return m;
}

inline std::vector<uint8_t> Stream(uint32_t first, uint32_t count, uint32_t size)
{
    std::vector<uint8_t> all;
    for (uint32_t i = first; i < first + count; ++i)
    {
        const auto m = Message(i, size);
        all.insert(all.end(), m.begin(), m.end());
    }
    return all;
}
