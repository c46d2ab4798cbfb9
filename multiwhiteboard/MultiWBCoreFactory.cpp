#include "multiwhiteboard/IMultiWBCore.h"

#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

IMultiWBCore* CreateMultiWBCore()
{
    WBLog("CreateMultiWBCore .\n");
    // The core container is not part of this build yet: the component reports the failure.
    WBLog("CreateMultiWBCore :%p.\n", static_cast<void*>(nullptr));
    return nullptr;
}

void DestroyMultiWBCore(IMultiWBCore* core)
{
    WBLog("DestroyMultiWBCore .\n");
    if (!core)
        return;
    WBLog("DestroyMultiWBCore :%p.\n", static_cast<void*>(core));
    core->Destroy();
    delete core;
}

} // namespace multiwhiteboard
