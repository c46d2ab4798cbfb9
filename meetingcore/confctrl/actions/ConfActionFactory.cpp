/*
 * Builds the actions for the conference states and hands each to its caller as the sole owner.
 * Every function follows the same pattern: no container gives null, and so does a failed
 * allocation, so callers must test the result before using it.
 */
#include "meetingcore/confctrl/actions/ConfActionFactory.h"

#include <new>

std::unique_ptr<CLoginServerAction> ConfActionFactory::CreateLoginServerAction(CConfDataContainer* container,
                                                                               SessionEventProcessor* record)
{
    // Only the container is checked; a null record is passed on to the action's constructor as it
    // is.
    if (!container)
        return nullptr;
    // With std::nothrow a failed allocation yields null and the constructor is not run, so the
    // unique_ptr comes back empty. An exception thrown by the constructor itself would still get
    // through.
    return std::unique_ptr<CLoginServerAction>(new (std::nothrow) CLoginServerAction(container, record));
}

std::unique_ptr<CSelectRoomAction> ConfActionFactory::CreateSelectRoomAction(CConfDataContainer* container,
                                                                             SessionEventProcessor* record)
{
    if (!container)
        return nullptr;
    return std::unique_ptr<CSelectRoomAction>(new (std::nothrow) CSelectRoomAction(container, record));
}

std::unique_ptr<LoginFrontServerAction> ConfActionFactory::CreateLoginFrontServerAction(CConfDataContainer* container,
                                                                                       SessionEventProcessor* record)
{
    if (!container)
        return nullptr;
    return std::unique_ptr<LoginFrontServerAction>(new (std::nothrow) LoginFrontServerAction(container, record));
}

std::unique_ptr<CStartupRoomAction> ConfActionFactory::CreateStartupRoomAction(CConfDataContainer* container,
                                                                               SessionEventProcessor* record)
{
    if (!container)
        return nullptr;
    return std::unique_ptr<CStartupRoomAction>(new (std::nothrow) CStartupRoomAction(container, record));
}

std::unique_ptr<CSwitchGroupRoomAction> ConfActionFactory::CreateSwitchGroupRoomAction(CConfDataContainer* container,
                                                                                     SessionEventProcessor* record)
{
    if (!container)
        return nullptr;
    return std::unique_ptr<CSwitchGroupRoomAction>(new (std::nothrow) CSwitchGroupRoomAction(container, record));
}

std::unique_ptr<CSwitchMainRoomAction> ConfActionFactory::CreateSwitchMainRoomAction(CConfDataContainer* container,
                                                                                   SessionEventProcessor* record)
{
    if (!container)
        return nullptr;
    // The switch back opens no session of its own: the record only learns the main session again.
    return std::unique_ptr<CSwitchMainRoomAction>(new (std::nothrow) CSwitchMainRoomAction(container, record));
}

// Takes no record, unlike the others: the caller supplies it with SetRecord and the window with
// SetNotify. Both belong before Excute, which returns 0 without a notify object and listens to no
// session without a record.
std::unique_ptr<CConfMainAction> ConfActionFactory::CreateConfMainAction(CConfDataContainer* container)
{
    if (!container)
        return nullptr;
    return std::unique_ptr<CConfMainAction>(new (std::nothrow) CConfMainAction(container));
}
