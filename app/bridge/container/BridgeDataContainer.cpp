/*
 * Keeps one override pointer that is preferred to the process-wide container while it is set.
 */
#include "bridge/container/BridgeDataContainer.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"

namespace {

CConfDataContainer* g_container = nullptr;

} // namespace

CConfDataContainer* BridgeDataContainer()
{
    return g_container ? g_container : CConfDataContainer::GetInstance();
}

ScopedBridgeDataContainer::ScopedBridgeDataContainer(CConfDataContainer* container) : m_previous(g_container)
{
    // The initializer list has already saved the old override, so nested scopes unwind correctly.
    g_container = container;
}

ScopedBridgeDataContainer::~ScopedBridgeDataContainer()
{
    g_container = m_previous;
}
