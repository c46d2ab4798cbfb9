// Answers asked for ahead are each taken once, never older than the last write, and never
// asked for beside the prefetch.
#include "platform/MemorySecretStore.h"
#include "platform/SecretPrefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using platform::ISecretStore;
using platform::MemorySecretStore;
using platform::SecretPrefetch;

// A memory store that counts what it is asked, can hold every call at a gate, and notes how many
// calls were inside it at once.
class CountingStore final : public ISecretStore
{
public:
    // Without a gate the store starts open and Enter() never waits.
    explicit CountingStore(bool gated = false) : m_open(!gated) {}

    bool Store(const std::string& name, const std::string& secret) override
    {
        return Enter([&] { return memory.Store(name, secret); });
    }
    bool Lookup(const std::string& name, std::string& secret) override
    {
        return Enter([&] {
            ++lookups[name];
            return memory.Lookup(name, secret);
        });
    }
    bool Forget(const std::string& name) override { return Enter([&] { return memory.Forget(name); }); }
    bool ForgetAll() override { return Enter([&] { return memory.ForgetAll(); }); }
    bool IsAvailable() override
    {
        return Enter([&] {
            ++availabilityQuestions;
            return memory.IsAvailable();
        });
    }

    // Lets the held calls go on. The gate does not shut again.
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    // Public so that a test can change the secrets directly, past the gate, the counters and the
    // wrapper, as another program would.
    MemorySecretStore memory;
    // Not guarded by m_mutex, which Enter() has released before it runs the call. These counts
    // rely on calls not overlapping and are read when no call is running.
    std::map<std::string, int> lookups;
    int availabilityQuestions = 0;
    std::atomic<int> mostAtOnce{0};

private:
    // Each interface method passes through here. A call is counted as inside before it waits at
    // the gate, so a second call that arrives while the first is held is seen as 2.
    bool Enter(const std::function<bool()>& call)
    {
        const int inside = ++m_inside;
        mostAtOnce = std::max(mostAtOnce.load(), inside);
        {
            std::unique_lock lock(m_mutex);
            m_opened.wait(lock, [this] { return m_open; });
        }
        const bool result = call();
        --m_inside;
        return result;
    }

    std::atomic<int> m_inside{0};
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open;
};

// Gives a failed lookup a text of its own, so found and missing secrets can be compared in one
// expression.
std::string Found(ISecretStore& store, const std::string& name)
{
    std::string secret;
    return store.Lookup(name, secret) ? secret : "(none)";
}

TEST(SecretPrefetch, EachAnswerIsTakenOnceAndLaterQuestionsGoToTheStore)
{
    auto store = std::make_shared<CountingStore>();
    ASSERT_TRUE(store->memory.Store("UserPwd", "remembered"));
    // Outlives the prefetch object, so the wrapper must still hold the answers after that object
    // is gone. The old values expected below also need both lookups to have been made by the end
    // of the block.
    std::unique_ptr<ISecretStore> wrapped;
    {
        const SecretPrefetch prefetch(store, {"UserPwd", "ProxyUserPassword"});
        wrapped = prefetch.Wrap(store);
    }
    // Another program changes the keyring after the prefetch asked.
    ASSERT_TRUE(store->memory.Store("UserPwd", "changed"));
    ASSERT_TRUE(store->memory.Store("ProxyUserPassword", "new"));
    EXPECT_EQ(Found(*wrapped, "UserPwd"), "remembered");
    // "Not found" is an answer like any other: it is handed out once, although the store holds
    // "new" by now.
    EXPECT_EQ(Found(*wrapped, "ProxyUserPassword"), "(none)");
    // The single lookup is the prefetch's own; taking its answer did not ask the store again.
    EXPECT_EQ(store->lookups["UserPwd"], 1);
    EXPECT_EQ(Found(*wrapped, "UserPwd"), "changed");
    EXPECT_EQ(Found(*wrapped, "ProxyUserPassword"), "new");
    EXPECT_EQ(store->lookups["UserPwd"], 2);
    // A name that was not asked for ahead goes to the store at once.
    ASSERT_TRUE(store->memory.Store("ErrUserPwd", "other"));
    EXPECT_EQ(Found(*wrapped, "ErrUserPwd"), "other");

    EXPECT_TRUE(wrapped->IsAvailable());
    // The prefetch and the wrapper's first question together cost one call to the store. The next
    // question reaches the store and sees the change.
    EXPECT_EQ(store->availabilityQuestions, 1);
    store->memory.SetAvailable(false);
    EXPECT_FALSE(wrapped->IsAvailable());
    EXPECT_EQ(store->availabilityQuestions, 2);
}

TEST(SecretPrefetch, AWriteBeforeTheAnswerIsTakenDropsIt)
{
    // One write made through the wrapper, and what each of the two prefetched names must give
    // afterwards.
    struct Case
    {
        const char* what;
        std::function<bool(ISecretStore&)> write;
        const char* userPwd;
        const char* proxyPwd;
    };
    // Both names start with a stored secret, so an answer that was wrongly kept would show up as
    // "remembered" or "proxy". Writing one name leaves the other's value alone, and only "forget
    // all" empties both. Storing an empty secret counts as removing it.
    const Case cases[] = {
        {"store", [](ISecretStore& s) { return s.Store("UserPwd", "typed"); }, "typed", "proxy"},
        {"store of an empty secret", [](ISecretStore& s) { return s.Store("UserPwd", ""); }, "(none)", "proxy"},
        {"forget", [](ISecretStore& s) { return s.Forget("UserPwd"); }, "(none)", "proxy"},
        {"forget all", [](ISecretStore& s) { return s.ForgetAll(); }, "(none)", "(none)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto store = std::make_shared<CountingStore>();
        ASSERT_TRUE(store->memory.Store("UserPwd", "remembered"));
        ASSERT_TRUE(store->memory.Store("ProxyUserPassword", "proxy"));
        const SecretPrefetch prefetch(store, {"UserPwd", "ProxyUserPassword"});
        const std::unique_ptr<ISecretStore> wrapped = prefetch.Wrap(store);
        // Waits for the prefetch, so that the write comes after its questions.
        EXPECT_EQ(Found(*wrapped, "ErrUserPwd"), "(none)");
        // The write has to go through the wrapper. One made directly in store->memory would leave
        // the prefetched answer in place, as the test above shows.
        EXPECT_TRUE(c.write(*wrapped));
        EXPECT_EQ(Found(*wrapped, "UserPwd"), c.userPwd);
        EXPECT_EQ(Found(*wrapped, "ProxyUserPassword"), c.proxyPwd);
    }
}

// Holds the prefetch inside the store, starts a second thread that uses the wrapper, and checks
// that this thread gets no further until the gate opens.
TEST(SecretPrefetch, EveryCallWaitsForThePrefetchAndNoneRunsBesideIt)
{
    auto store = std::make_shared<CountingStore>(/*gated=*/true);
    ASSERT_TRUE(store->memory.Store("UserPwd", "remembered"));
    // Must return while the store is still shut, since Open() is called further down on this same
    // thread; the questions therefore have to be asked on another one.
    const SecretPrefetch prefetch(store, {"UserPwd"});
    const std::unique_ptr<ISecretStore> wrapped = prefetch.Wrap(store);
    std::atomic<bool> answered{false};
    std::string secret;
    std::thread asker([&] {
        // A write to a name that was not prefetched has to wait too. It leaves the answer for
        // UserPwd alone, so the lookup after it still gives "remembered".
        EXPECT_TRUE(wrapped->Store("ErrUserPwd", "x"));
        EXPECT_TRUE(wrapped->Lookup("UserPwd", secret));
        answered = true;
    });
    // Time for a wrapper that does not wait to reach the store beside the held prefetch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(answered);
    store->Open();
    // Joined before secret is read, because the other thread writes it without a lock.
    asker.join();
    EXPECT_EQ(secret, "remembered");
    // The check on answered is not enough: a wrapper that did not wait would itself be stopped at
    // the gate and leave answered false. It would have been counted on entry, though, making this
    // 2.
    EXPECT_EQ(store->mostAtOnce, 1);
}

} // namespace
