/*
 * Checks that the session layer's shared configuration borrows its services from a framework
 * object and returns each reference. FakeFramework counts the references and can withhold a
 * service, so a leak shows as AllReleased being false. The tests follow the life cycle: Init, use
 * of the message writer and the event pool, then Release, with failed and repeated Init as the
 * side paths.
 */
#include "FakeFramework.h"

#include "sessionmanager/sessionglobalconfig.h"

#include <gtest/gtest.h>

namespace {

TEST(GlobalConfig, InitTakesTheServicesAndReleaseGivesThemBack)
{
    FakeFramework fw;
    CGlobalConfig config;
    EXPECT_EQ(config.Init(nullptr, false), E_POINTER);
    ASSERT_EQ(config.Init(&fw, true), S_OK);
    EXPECT_EQ(config.GetNetwork(), &fw.network);
    EXPECT_EQ(config.GetMemoryAllocator(), &fw.memory);
    EXPECT_EQ(config.GetTimerAllocator(), &fw.timers);
    EXPECT_TRUE(config.IsNotifyOnce());
    // Shows that references really were taken, so that the same check after Release means
    // something.
    EXPECT_FALSE(fw.AllReleased());

    IWBuffer* req = config.GetMsgWriter().MakeSessionReq(1, 2, 0);
    ASSERT_NE(req, nullptr) << "the writer is bound";
    req->Release();

    config.Release();
    EXPECT_TRUE(fw.AllReleased());
    EXPECT_EQ(config.GetNetwork(), nullptr);
    // Without an allocator the writer answers null instead of using the one just given back.
    EXPECT_EQ(config.GetMsgWriter().MakeSessionReq(1, 2, 0), nullptr);
    config.Release(); // repeatable
}

TEST(GlobalConfig, FailedInitKeepsNothing)
{
    struct Case
    {
        bool network, memory, timer;
    };
    // One service is missing in each round, so whatever Init had already taken before the failure
    // must be returned.
    for (const Case& c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}})
    {
        FakeFramework fw;
        fw.giveNetwork = c.network;
        fw.giveMemory = c.memory;
        fw.giveTimer = c.timer;
        CGlobalConfig config;
        EXPECT_EQ(config.Init(&fw, false), E_NOINTERFACE);
        EXPECT_TRUE(fw.AllReleased()) << c.network << c.memory << c.timer;
        EXPECT_EQ(config.GetNetwork(), nullptr);
    }
}

TEST(GlobalConfig, SecondInitDoesNotLeakReferences)
{
    FakeFramework fw;
    CGlobalConfig config;
    ASSERT_EQ(config.Init(&fw, false), S_OK);
    ASSERT_EQ(config.Init(&fw, false), S_OK);
    config.Release();
    // Had the second Init overwritten the first one's pointers, a single Release would leave the
    // counts at 2.
    EXPECT_TRUE(fw.AllReleased());
}

TEST(GlobalConfig, FreeSessionEventGivesEverythingBack)
{
    FakeFramework fw;
    CGlobalConfig config;
    ASSERT_EQ(config.Init(&fw, false), S_OK);

    WNET_EVENT tcpEvent{}, udpEvent{};
    SESSION_EVENT2* a = config.AllocSessionEvent();
    SESSION_EVENT2* b = config.AllocSessionEvent();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->dwEvent, 0u) << "events come zeroed";
    IWBuffer* buffer = nullptr;
    // From here the event carries the buffer's only reference, so freeing the event must release
    // it for live to reach 0.
    ASSERT_EQ(fw.memory.Alloc(16, &buffer), S_OK);
    *a = SESSION_EVENT2{SESSION_EVENT_DATA, 5, nullptr, 0, 0, 0, 300, 1, &tcpEvent, buffer};
    *b = SESSION_EVENT2{SESSION_EVENT_DATA, 5, nullptr, 0, 0, 0, 4, 0, &udpEvent, nullptr};
    config.FreeSessionEvent(a);
    config.FreeSessionEvent(b);
    config.FreeSessionEvent(nullptr);
    EXPECT_EQ(fw.memory.live.load(), 0);
    EXPECT_EQ(fw.network.freedTcp, std::vector<WNET_EVENT*>{&tcpEvent});
    EXPECT_EQ(fw.network.freedUdp, std::vector<WNET_EVENT*>{&udpEvent});
    // Freed events are reused after those already free.
    SESSION_EVENT2* c = config.AllocSessionEvent();
    EXPECT_NE(c, nullptr);
    config.FreeSessionEvent(c);
}

} // namespace
