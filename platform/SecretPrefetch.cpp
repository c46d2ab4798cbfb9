/*
 * A background thread collects the store's replies in a local map, then moves them into a shared
 * Answers object and raises done. Wrapped stores share that object: each call waits in
 * AfterPrefetch, then takes or drops an answer, or goes on to its own store. The shared ownership
 * is what lets a wrapper outlive the prefetch.
 */
#include "platform/SecretPrefetch.h"

#include "platform/StartBeside.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace platform {

struct SecretPrefetch::Answers
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Found or not, per name; an answer leaves when it is taken or its name is written.
    std::map<std::string, std::optional<std::string>> lookups;
    std::optional<bool> available;

    // Returns with the mutex held, so the caller can inspect and change the answers in one step.
    // Testing done makes the wait return at once when the prefetch ended earlier.
    std::unique_lock<std::mutex> AfterPrefetch()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [this] { return done; });
        return lock;
    }
};

namespace {

class PrefetchedStore final : public ISecretStore
{
public:
    PrefetchedStore(std::shared_ptr<SecretPrefetch::Answers> answers, std::shared_ptr<ISecretStore> store)
        : m_answers(std::move(answers)), m_store(std::move(store))
    {
    }

    bool Store(const std::string& name, const std::string& secret) override
    {
        // Dropping first matters: it waits for the prefetch, so a value read ahead cannot be
        // published after the write and then be returned by Lookup.
        Drop(name);
        return m_store->Store(name, secret);
    }

    bool Lookup(const std::string& name, std::string& secret) override
    {
        {
            auto lock = m_answers->AfterPrefetch();
            const auto found = m_answers->lookups.find(name);
            if (found != m_answers->lookups.end())
            {
                // Moved out before erase destroys the entry. A name recorded as not found returns
                // false here without asking the store; its second lookup finds no entry and does
                // ask.
                const std::optional<std::string> answer = std::move(found->second);
                m_answers->lookups.erase(found);
                secret = answer.value_or(std::string());
                return answer.has_value();
            }
        }
        return m_store->Lookup(name, secret);
    }

    bool Forget(const std::string& name) override
    {
        Drop(name);
        return m_store->Forget(name);
    }

    bool ForgetAll() override
    {
        {
            auto lock = m_answers->AfterPrefetch();
            m_answers->lookups.clear();
        }
        return m_store->ForgetAll();
    }

    bool IsAvailable() override
    {
        {
            auto lock = m_answers->AfterPrefetch();
            // The condition tests whether an answer is present, not its value, so a prefetched
            // false is returned as well.
            if (const std::optional<bool> answer = std::exchange(m_answers->available, std::nullopt))
                return *answer;
        }
        return m_store->IsAvailable();
    }

private:
    void Drop(const std::string& name)
    {
        auto lock = m_answers->AfterPrefetch();
        m_answers->lookups.erase(name);
    }

    const std::shared_ptr<SecretPrefetch::Answers> m_answers;
    const std::shared_ptr<ISecretStore> m_store;
};

} // namespace

SecretPrefetch::SecretPrefetch(std::shared_ptr<ISecretStore> store, std::vector<std::string> names)
    : m_answers(std::make_shared<Answers>())
{
    auto ask = [answers = m_answers, store = std::move(store), names = std::move(names)] {
        std::map<std::string, std::optional<std::string>> lookups;
        for (const std::string& name : names)
        {
            std::string secret;
            lookups[name] = store->Lookup(name, secret) ? std::optional(std::move(secret)) : std::nullopt;
        }
        const bool available = store->IsAvailable();
        {
            // The lock covers only the publication; the slow store calls above run without it.
            std::lock_guard lock(answers->mutex);
            answers->lookups = std::move(lookups);
            answers->available = available;
            answers->done = true;
        }
        answers->ended.notify_all();
    };
    try
    {
        m_thread = StartBeside(std::move(ask));
    }
    catch (const std::system_error&)
    {
        // No thread to spare: nothing is asked ahead, and every question goes to the store.
        std::lock_guard lock(m_answers->mutex);
        // Without this, every wrapped call would wait forever. No notify is needed, as no wrapper
        // can exist before the constructor returns.
        m_answers->done = true;
    }
}

SecretPrefetch::~SecretPrefetch()
{
    // Not joinable when the thread could not be started; joining then would throw.
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<ISecretStore> SecretPrefetch::Wrap(std::shared_ptr<ISecretStore> store) const
{
    return std::make_unique<PrefetchedStore>(m_answers, std::move(store));
}

} // namespace platform
