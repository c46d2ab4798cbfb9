/*
 * Hands an adaptor's notify to the keeper on destruction and looks up states for the derived
 * adaptors.
 */
#include "bridge/states/BaseStateAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "meetingcore/confctrl/states/ConfStateController.h"

BaseStateAdaptor::~BaseStateAdaptor()
{
    RetireNotify(std::move(m_pNotify));
}

ConfState* BaseStateAdaptor::FindConfState(int id)
{
    CConfDataContainer* container = BridgeDataContainer();
    // A missing container or controller ends in null, so callers must check.
    ConfStateController* controller = container ? container->GetStateController() : nullptr;
    return controller ? controller->GetState(id) : nullptr;
}
