/*
 * Checks how CAppManager keeps applications by id, each with a notification and a security type
 * from 0 to 2, and how it later matches a peer's offer against them. Registration comes first;
 * VerifySecurityType then looks the id up, walks the offered types and hands back the registered
 * type and notification. The fixture gives each test its own manager and a log capture, whose line
 * counts show how far a call went.
 */
#include "LogCapture.h"

#include "sessionmanager/appmanager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The id is stored both as the message id and as the user data, so a test can tell which
// registration a returned notification came from.
WBASE_NOTIFY MakeNotify(uint32_t msgId)
{
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.nMsgID = msgId;
    n.pUserData = reinterpret_cast<void*>(static_cast<uintptr_t>(msgId));
    return n;
}

const uint8_t kFullOffer[] = {0, 1, 2};

class AppManagerTest : public ::testing::Test
{
protected:
    CAppManager m_apps;
    LogCapture m_log;
};

TEST_F(AppManagerTest, DuplicateRegistrationKeepsFirstEntry)
{
    const WBASE_NOTIFY first = MakeNotify(11), second = MakeNotify(22);
    ASSERT_EQ(m_apps.RegisterApplication(7, &first, 1), S_OK);
    EXPECT_EQ(m_apps.RegisterApplication(7, &second, 2), E_FAIL);

    // Starts at a value no registration can have, so the 1 read below must have been written by
    // the call.
    uint8_t chosen = 9;
    WBASE_NOTIFY out{};
    EXPECT_TRUE(m_apps.VerifySecurityType(7, 3, kFullOffer, &chosen, &out));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(out.nMsgID, 11u);
    EXPECT_EQ(out.pUserData, first.pUserData);
}

TEST_F(AppManagerTest, RegistrationRefusals)
{
    const WBASE_NOTIFY n = MakeNotify(1);
    EXPECT_EQ(m_apps.RegisterApplication(5, nullptr, 0), E_POINTER);
    m_log.Clear();
    EXPECT_EQ(m_apps.RegisterApplication(5, &n, 3), E_FAIL);
    EXPECT_TRUE(m_log.Lines().empty()) << "an invalid type is refused without a message";
    uint8_t chosen = 0;
    EXPECT_FALSE(m_apps.VerifySecurityType(5, 3, kFullOffer, &chosen, nullptr));
    // The refused attempts must not have taken id 5, otherwise this would fail as a duplicate.
    EXPECT_EQ(m_apps.RegisterApplication(5, &n, 0), S_OK);
}

TEST_F(AppManagerTest, UnregisterAndClear)
{
    const WBASE_NOTIFY n = MakeNotify(1);
    // Removing an id that was never registered still counts as success.
    EXPECT_EQ(m_apps.UnregisterApplication(99), S_OK);
    ASSERT_EQ(m_apps.RegisterApplication(1, &n, 0), S_OK);
    ASSERT_EQ(m_apps.RegisterApplication(2, &n, 0), S_OK);
    EXPECT_EQ(m_apps.UnregisterApplication(1), S_OK);
    uint8_t chosen = 0;
    EXPECT_FALSE(m_apps.VerifySecurityType(1, 3, kFullOffer, &chosen, nullptr));
    EXPECT_TRUE(m_apps.VerifySecurityType(2, 3, kFullOffer, &chosen, nullptr));
    m_apps.Clear();
    EXPECT_FALSE(m_apps.VerifySecurityType(2, 3, kFullOffer, &chosen, nullptr));
    // A cleared id may register again.
    EXPECT_EQ(m_apps.RegisterApplication(2, &n, 2), S_OK);
}

TEST_F(AppManagerTest, VerifyMatchesOfferAgainstRegisteredType)
{
    struct Case
    {
        uint8_t registered;
        std::vector<uint8_t> offer;
        bool accepted;
        size_t entryLines; // per-entry lines logged until the match
    };
    // The walk stops at the first match: with type 1 registered, the offer 2, 2, 1, 0 logs three
    // lines and never reaches 0. Without a match every offered entry is logged, so 0, 1 against
    // type 2 gives two.
    const Case cases[] = {
        {2, {0, 1, 2}, true, 3},
        {0, {0, 1, 2}, true, 1},
        {2, {0, 1}, false, 2},
        {1, {}, false, 0},
        {1, {2, 2, 1, 0}, true, 3},
    };
    const WBASE_NOTIFY n = MakeNotify(42);
    uint16_t id = 100;
    for (const Case& c : cases)
    {
        // Each case registers under a fresh id, starting at 101, because a repeated id would be
        // refused.
        ASSERT_EQ(m_apps.RegisterApplication(++id, &n, c.registered), S_OK);
        m_log.Clear();
        uint8_t chosen = 0xCC;
        WBASE_NOTIFY out{};
        EXPECT_EQ(m_apps.VerifySecurityType(id, static_cast<uint8_t>(c.offer.size()), c.offer.data(),
                                            &chosen, &out),
                  c.accepted)
            << "app " << id;
        // The registered type is written even when the offer does not hold it: the refusal
        // carries it back to the peer.
        EXPECT_EQ(chosen, c.registered) << "app " << id;
        EXPECT_EQ(out.nMsgID, 42u);
        EXPECT_EQ(m_log.Count("Match client bSecurityTypes"), c.entryLines) << "app " << id;
        EXPECT_EQ(m_log.Count("Verify security type"), 1u);
    }
}

TEST_F(AppManagerTest, VerifyUnknownApplicationLeavesOutputs)
{
    uint8_t chosen = 0x5A;
    // Both outputs are filled beforehand, so any write for an unknown id would show.
    WBASE_NOTIFY out = MakeNotify(77);
    EXPECT_FALSE(m_apps.VerifySecurityType(1234, 3, kFullOffer, &chosen, &out));
    EXPECT_EQ(chosen, 0x5A);
    EXPECT_EQ(out.nMsgID, 77u);
    EXPECT_EQ(m_log.Count("Match client"), 0u);
}

} // namespace
