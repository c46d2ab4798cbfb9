/*
 * Fills the bridge's table of services with the shell's implementations. InstallShellServices
 * copies the table in place, replaces the fields it sets and installs the whole again, so the
 * other fields keep what they held. The singletons go in as shared pointers whose deleter does
 * nothing, beside objects the table really owns.
 */
#include "shell/services/ShellServices.h"

#include "shell/GlobalMethods.h"
#include "shell/ShellDefaults.h"
#include "shell/UsageStatistics.h"
#include "shell/login/MeetingFrontManager.h"
#include "shell/services/ArchiveDeviceInfos.h"
#include "shell/services/FeatureModel.h"
#include "shell/services/LocalFeatureRequest.h"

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
    FeatureServices services = GetFeatureServices();
    services.globalMethods = std::make_shared<GlobalMethodsService>();
    // The manager lives as long as the process: the services only borrow it.
    services.frontManager = std::shared_ptr<ILoginFrontManager>(&MeetingFrontManager::instance(), [](auto*) {});
    services.localFeatureVersion = std::make_shared<LocalFeatureVersionDefault>();
    services.featureModel = std::shared_ptr<IFeatureModel>(&FeatureModel::instance(), [](auto*) {});
    services.deviceParams = std::make_shared<DeviceParamsSource>();
    // Read, changed and set back as a whole: deviceId alone is replaced, and the other sources
    // stay as they were.
    HostFactSources sources = ArchiveDeviceInfos::GetHostFactSources();
    sources.deviceId = UsageStatistics::instance().deviceID();
    ArchiveDeviceInfos::SetHostFactSources(sources);
    InstallFeatureServices(std::move(services));
}

} // namespace shell
