/*
 * Retired notifies collect in one mutex-guarded vector, created on first use, and nothing here
 * takes an entry out again.
 */
#include "bridge/states/NotifyKeeper.h"

#include <mutex>
#include <vector>

namespace {

struct Keeper
{
    std::mutex mutex;
    std::vector<std::unique_ptr<BridgeNotify>> retired;
};

Keeper& TheKeeper()
{
    static Keeper keeper;
    return keeper;
}

} // namespace

void RetireNotify(std::unique_ptr<BridgeNotify> notify)
{
    if (!notify)
        return;
    // Clearing comes before the lock, so the notify's own code does not run under the keeper's
    // mutex.
    notify->clearUICallback();
    Keeper& keeper = TheKeeper();
    std::lock_guard<std::mutex> guard(keeper.mutex);
    keeper.retired.push_back(std::move(notify));
}

size_t RetiredNotifyCount()
{
    Keeper& keeper = TheKeeper();
    std::lock_guard<std::mutex> guard(keeper.mutex);
    return keeper.retired.size();
}
