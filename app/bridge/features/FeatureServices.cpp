#include "bridge/features/FeatureServices.h"

#include <mutex>
#include <utility>

namespace {

struct InstalledServices
{
    std::mutex mutex;
    FeatureServices services;
};

InstalledServices& Installed()
{
    static InstalledServices installed;
    return installed;
}

} // namespace

void InstallFeatureServices(FeatureServices services)
{
    InstalledServices& installed = Installed();
    FeatureServices old;
    {
        std::lock_guard<std::mutex> guard(installed.mutex);
        old = std::exchange(installed.services, std::move(services));
    }
    // The old services may be freed here, outside the lock: their destructors are the
    // application's code.
}

FeatureServices GetFeatureServices()
{
    InstalledServices& installed = Installed();
    std::lock_guard<std::mutex> guard(installed.mutex);
    return installed.services;
}
