/*
 * Connects the bridge's feature services to the shell's global methods, login manager and stored
 * feature version. The version lives in the user defaults and is synchronised after each write.
 */
#include "shell/ShellServices.h"

#include "shell/GlobalMethods.h"
#include "shell/MeetingFrontManager.h"
#include "shell/ShellDefaults.h"

namespace shell {

qint64 LocalFeatureVersionDefault::localFeatureVersion()
{
    return AppUserDefaults().Integer(kLocalFeatureVersion);
}

void LocalFeatureVersionDefault::setLocalFeatureVersion(qint64 version)
{
    AppUserDefaults().SetObject(kLocalFeatureVersion, static_cast<int64_t>(version));
    AppUserDefaults().Synchronize();
}

void InstallShellServices()
{
    // Starts from the services already installed, so those not replaced below are carried over.
    FeatureServices services = GetFeatureServices();
    services.globalMethods = std::make_shared<GlobalMethodsService>();
    // The manager lives as long as the process: the services only borrow it.
    services.frontManager = std::shared_ptr<ILoginFrontManager>(&MeetingFrontManager::instance(), [](auto*) {});
    services.localFeatureVersion = std::make_shared<LocalFeatureVersionDefault>();
    InstallFeatureServices(std::move(services));
}

} // namespace shell
