// An in-process secret store for tests: the same answers as the desktop store, kept in a map.
// It can play an absent service, so callers' "not remembered" paths can be tested too.
#pragma once

#include "platform/ISecretStore.h"

#include <map>
#include <mutex>

namespace platform {

class MemorySecretStore final : public ISecretStore
{
public:
    bool Store(const std::string& name, const std::string& secret) override;
    bool Lookup(const std::string& name, std::string& secret) override;
    bool Forget(const std::string& name) override;
    bool ForgetAll() override;
    bool IsAvailable() override;

    // While unavailable every operation fails and nothing changes, as without a service.
    void SetAvailable(bool available);
    size_t Count() const;

private:
    mutable std::mutex m_mutex;
    bool m_bAvailable = true;
    std::map<std::string, std::string> m_secrets;
};

} // namespace platform
