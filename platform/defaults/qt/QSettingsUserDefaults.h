// The user's defaults in a settings file through QSettings, for the application (the core sees
// only UserDefaults). The file is JSON: every value kind reads back as the kind it was written,
// which QSettings' INI form loses for top-level numbers and booleans, and a person can still
// read and edit it.
#pragma once

#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <string>

class QSettings;

namespace platform
{

class QSettingsUserDefaults final : public UserDefaults
{
public:
    // The settings file at path; it is created by the first synchronisation with a change.
    explicit QSettingsUserDefaults(const std::string& path);
    ~QSettingsUserDefaults() override;

    std::optional<PlistValue> UserObject(const std::string& key) const override;
    void SetObject(const std::string& key, const PlistValue& value) override;
    void RemoveObject(const std::string& key) override;
    bool Synchronize() override;

    // The QSettings format of these files, for code that reads them with QSettings directly.
    static int JsonFormat();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
