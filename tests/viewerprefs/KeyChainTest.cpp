// The key chain over the in-memory secret store: names from service and account, the length
// limit (refused, never cut, never logged), and the empty answers of every failure.
#include "viewerprefs/KeyChain.h"

#include "platform/MemorySecretStore.h"

#include "CaptureLogMgr.h"

#include <gtest/gtest.h>

using viewerprefs::KeyChain;

// Follows one entry through its whole life: stored, read, replaced, removed. The store's count
// shows what a read alone cannot, namely whether a second entry was left behind.
TEST(KeyChain, StoresReadsAndRemovesByServiceAndAccount)
{
    platform::MemorySecretStore store;
    KeyChain keyChain(store);
    EXPECT_EQ(keyChain.MaxPasswordLength(), 127u);
    ASSERT_TRUE(keyChain.SetGenericPassword("s3cret", "host:5900", "alice"));
    EXPECT_EQ(keyChain.GenericPasswordForService("host:5900", "alice"), "s3cret");
    // Another account on the same service is a miss, and a miss reads as an empty string.
    EXPECT_EQ(keyChain.GenericPasswordForService("host:5900", "bob"), "");

    ASSERT_TRUE(keyChain.SetGenericPassword("new", "host:5900", "alice"));
    EXPECT_EQ(keyChain.GenericPasswordForService("host:5900", "alice"), "new");
    // Still one entry: storing again under the same service and account overwrites.
    EXPECT_EQ(store.Count(), 1u);

    // An empty password removes the stored one.
    keyChain.SetGenericPassword("", "host:5900", "alice");
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(keyChain.GenericPasswordForService("host:5900", "alice"), "");
}

TEST(KeyChain, NamesOfDifferentPairsNeverMeet)
{
    // Joined by bare colons, both pairs would give a:b:c. A colon inside a part is escaped, so the
    // first keeps its colon in the service and the second in the account.
    EXPECT_NE(KeyChain::SecretName("a:b", "c"), KeyChain::SecretName("a", "b:c"));
    // A backslash ending the service lands right before the separator, where it could be taken for
    // the escape of that colon.
    EXPECT_NE(KeyChain::SecretName("a\\", "b"), KeyChain::SecretName("a", "\\b"));
    EXPECT_EQ(KeyChain::SecretName("host", "alice"), "VncPassword:host:alice");
}

TEST(KeyChain, NothingHappensWithoutServiceOrAccount)
{
    platform::MemorySecretStore store;
    KeyChain keyChain(store);
    EXPECT_FALSE(keyChain.SetGenericPassword("pw", "", "alice"));
    EXPECT_FALSE(keyChain.SetGenericPassword("pw", "host", ""));
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(keyChain.GenericPasswordForService("", "alice"), "");
}

TEST(KeyChain, PasswordsOf128BytesOrMoreAreRefusedAndNeverLogged)
{
    platform::MemorySecretStore store;
    KeyChain keyChain(store);
    // Stored first, so that the refusal below has something to leave untouched.
    ASSERT_TRUE(keyChain.SetGenericPassword("old", "host", "alice"));

    frametest::CaptureLogMgr log;
    const std::string longest(127, 'k');
    // 127 + 1 = 128 bytes, one more than the limit.
    const std::string tooLong = std::string(127, 'x') + "Z";
    EXPECT_FALSE(keyChain.SetGenericPassword(tooLong, "host", "alice"));
    EXPECT_EQ(log.Count("password of 128 bytes refused"), 1u);
    // Four x's in a row would betray even a shortened copy of the password in a log line.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.find("xxxx"), std::string::npos) << line;
    // Nothing stored: the old password stays, whole.
    EXPECT_EQ(keyChain.GenericPasswordForService("host", "alice"), "old");

    // 127 bytes is the longest kept, and it reads back whole.
    ASSERT_TRUE(keyChain.SetGenericPassword(longest, "host", "alice"));
    EXPECT_EQ(keyChain.GenericPasswordForService("host", "alice"), longest);
}

TEST(KeyChain, ASecretLongerThanTheLimitReadsAsNone)
{
    platform::MemorySecretStore store;
    KeyChain keyChain(store);
    // Written to the store directly, because the key chain itself would refuse 200 bytes.
    ASSERT_TRUE(store.Store(KeyChain::SecretName("host", "alice"), std::string(200, 'p')));
    EXPECT_EQ(keyChain.GenericPasswordForService("host", "alice"), "");
    // The limit is applied on reading too, and the refused read left the secret in place, so
    // raising the limit makes it readable.
    keyChain.SetMaxPasswordLength(200);
    EXPECT_EQ(keyChain.GenericPasswordForService("host", "alice").size(), 200u);
}

TEST(KeyChain, AnAbsentStoreAnswersEmpty)
{
    platform::MemorySecretStore store;
    KeyChain keyChain(store);
    // Stored while the store is available, so the empty answer below comes from the outage and not
    // from a missing entry.
    ASSERT_TRUE(keyChain.SetGenericPassword("pw", "host", "alice"));
    store.SetAvailable(false);
    EXPECT_EQ(keyChain.GenericPasswordForService("host", "alice"), "");
    EXPECT_FALSE(keyChain.SetGenericPassword("pw2", "host", "alice"));
}
