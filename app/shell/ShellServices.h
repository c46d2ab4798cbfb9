// The shell's side of the services the bridge's feature switches call: the global methods, the
// login front manager and the user default "localFeatureVersion". Installed once by the program
// before the launch; the feature model and the device description join when they are built.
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
