// Answers of a secret store asked for ahead, on a thread of their own, while the program starts:
// a lookup through the desktop's store loads libsecret with GIO and GObject and goes over the
// session bus to the service, which held the start for tens of milliseconds with a keyring
// running. Through the stores it wraps, each answer is then taken once, by the first lookup of
// its name (or the first availability question), which waits for the prefetch when it has not
// ended; every later question goes to the store afresh. A write of a name before its answer is
// taken drops that answer (forgetting all drops them all), so nothing ever reads a secret older
// than the last write. Every call through a wrapper waits for the prefetch first, so the store
// is never asked from two threads at once. Any thread; the thread is joined when the object goes.
#pragma once

#include "platform/ISecretStore.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class SecretPrefetch
{
public:
    // Asks `store` for each of `names`, then whether it runs.
    SecretPrefetch(std::shared_ptr<ISecretStore> store, std::vector<std::string> names);
    ~SecretPrefetch();
    SecretPrefetch(const SecretPrefetch&) = delete;
    SecretPrefetch& operator=(const SecretPrefetch&) = delete;

    // A store that takes this prefetch's answers and sends everything else to `store`; it may
    // outlive the prefetch.
    std::unique_ptr<ISecretStore> Wrap(std::shared_ptr<ISecretStore> store) const;

    struct Answers;

private:
    std::shared_ptr<Answers> m_answers;
    std::thread m_thread;
};

// The desktop's secrets asked for ahead: while it lives, every store CreateDesktopSecretStore
// makes takes its answers.
class DesktopSecretPrefetch
{
public:
    explicit DesktopSecretPrefetch(std::vector<std::string> names);
    ~DesktopSecretPrefetch();
    DesktopSecretPrefetch(const DesktopSecretPrefetch&) = delete;
    DesktopSecretPrefetch& operator=(const DesktopSecretPrefetch&) = delete;

private:
    SecretPrefetch m_prefetch;
};

} // namespace platform
