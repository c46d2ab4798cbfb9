/*
 * Makes and frees the MultiWBContainer behind the IMultiWBCore interface: creation answers null
 * when memory runs out, and a core is torn down with Destroy before it is deleted.
 */
#include "multiwhiteboard/IMultiWBCore.h"

#include "multiwhiteboard/container/MultiWBContainer.h"
#include "multiwhiteboard/WBLog.h"

#include <new>

namespace multiwhiteboard {

IMultiWBCore* CreateMultiWBCore()
{
    WBLog("CreateMultiWBCore .\n");
    IMultiWBCore* core = new (std::nothrow) MultiWBContainer();
    WBLog("CreateMultiWBCore :%p.\n", static_cast<void*>(core));
    return core;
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
