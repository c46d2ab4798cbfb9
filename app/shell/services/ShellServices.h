// The shell's side of the services the bridge's feature switches call: the global methods, the
// login front manager, the user default "localFeatureVersion", the feature model and the device
// description (whose device identifier is the usage-statistics agent's). Installed once by the
// program before the launch.
#pragma once

#include "bridge/features/FeatureServices.h"

namespace shell {

// "localFeatureVersion" in the application's user defaults (absent reads as 0).
class LocalFeatureVersionDefault final : public ILocalFeatureVersionDefault
{
public:
    qint64 localFeatureVersion() override;
    void setLocalFeatureVersion(qint64 version) override;
};

void InstallShellServices();

} // namespace shell
