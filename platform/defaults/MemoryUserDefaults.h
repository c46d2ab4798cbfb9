// The user's defaults kept in memory, for tests: the same answers as a settings file, and a
// count of synchronisations so a test sees that a change was written out.
#pragma once

#include "platform/defaults/UserDefaults.h"

namespace platform
{

class MemoryUserDefaults final : public UserDefaults
{
public:
    std::optional<PlistValue> UserObject(const std::string& key) const override;
    void SetObject(const std::string& key, const PlistValue& value) override;
    void RemoveObject(const std::string& key) override;
    bool Synchronize() override;

    const PlistValue::Dictionary& UserDomain() const { return m_user; }
    int SynchronizeCount() const { return m_synchronizeCount; }

private:
    PlistValue::Dictionary m_user;
    int m_synchronizeCount = 0;
};

} // namespace platform
