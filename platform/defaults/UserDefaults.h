// The user's defaults: a registration domain of values used while the user has set none, and
// the user domain, kept by a store (a settings file, or memory in tests). Reads look in the user
// domain first. Main thread only, as the windows that use it.
#pragma once

#include "platform/defaults/PlistValue.h"

#include <memory>
#include <optional>
#include <string>

namespace platform
{

class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    // Adds the values to the registration domain (replacing those of the same keys). Registered
    // values are never written to the store.
    void RegisterDefaults(const PlistValue::Dictionary& values);

    // The user's value, else the registered one, else none.
    std::optional<PlistValue> Object(const std::string& key) const;
    // The registration domain's value alone.
    std::optional<PlistValue> RegisteredObject(const std::string& key) const;

    // Typed reads of Object; a missing value reads as false, 0 or empty.
    bool Bool(const std::string& key) const;
    int64_t Integer(const std::string& key) const;
    double Double(const std::string& key) const;
    std::string String(const std::string& key) const;

    // The user domain.
    virtual std::optional<PlistValue> UserObject(const std::string& key) const = 0;
    virtual void SetObject(const std::string& key, const PlistValue& value) = 0;
    virtual void RemoveObject(const std::string& key) = 0;
    // Writes pending changes out and reads changes others made; false when the store failed.
    virtual bool Synchronize() = 0;

private:
    PlistValue::Dictionary m_registered;
};

} // namespace platform
