// Two reliable-UDP states over real loopback sockets through a relay that drops 5 % of the
// datagrams (seeded) and delays each by 20 ms: every message arrives, whole and in order.
#include "LossyRelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Payload(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 17 + i / 7) & 0xFF);
    return s;
}

TEST(KcpRelay, AllDataArrivesInOrderThroughALossyPath)
{
    kcptest::KcpEndpoint a, b;
    kcptest::LossyRelay relay(a.Socket().Addr(), b.Socket().Addr(), 0.05, 20, 4242);
    a.SetPeer(relay.Addr());
    b.SetPeer(relay.Addr());

    // Sizes from one byte to several segments; both directions carry data.
    std::vector<std::string> toB, toA, gotB, gotA;
    for (int i = 0; i < 300; ++i)
        toB.push_back(Payload(static_cast<size_t>(1 + (i * 577) % 6000), i));
    for (int i = 0; i < 60; ++i)
        toA.push_back(Payload(static_cast<size_t>(1 + (i * 97) % 900), 1000 + i));

    size_t nextB = 0, nextA = 0;
    const uint32_t start = kcptest::NowMs();
    while ((gotB.size() < toB.size() || gotA.size() < toA.size()) && kcptest::NowMs() - start < 30000)
    {
        // Offer data at a steady pace, as a media sender would.
        if (nextB < toB.size() && a.Kcp().PendingBytes() < 256 * 1024)
        {
            ASSERT_EQ(a.Kcp().Send(toB[nextB].data(), static_cast<int>(toB[nextB].size())), 0);
            ++nextB;
        }
        if (nextA < toA.size() && nextB % 5 == 0)
        {
            ASSERT_EQ(b.Kcp().Send(toA[nextA].data(), static_cast<int>(toA[nextA].size())), 0);
            ++nextA;
        }
        kcptest::WaitEither(a, b);
        const uint32_t now = kcptest::NowMs();
        for (std::string& m : b.Pump(now))
            gotB.push_back(std::move(m));
        for (std::string& m : a.Pump(now))
            gotA.push_back(std::move(m));
    }
    EXPECT_GT(relay.Dropped(), 0u) << "the relay must have lost some datagrams for this test to mean anything";
    ASSERT_EQ(gotB.size(), toB.size());
    ASSERT_EQ(gotA.size(), toA.size());
    for (size_t i = 0; i < toB.size(); ++i)
        ASSERT_EQ(gotB[i], toB[i]) << "message " << i << " to b";
    for (size_t i = 0; i < toA.size(); ++i)
        ASSERT_EQ(gotA[i], toA[i]) << "message " << i << " to a";
}

} // namespace
