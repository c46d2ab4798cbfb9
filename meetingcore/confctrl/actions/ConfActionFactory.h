// Where the conference states get their actions. Each state asks once, in its constructor,
// with its session-event record.
#pragma once

#include "meetingcore/confctrl/actions/ConfMainAction.h"
#include "meetingcore/confctrl/actions/LoginActions.h"
#include "meetingcore/confctrl/actions/StartupRoomAction.h"
#include "meetingcore/confctrl/actions/SwitchRoomActions.h"

#include <memory>

class CConfDataContainer;

struct ConfActionFactory
{
    // These, and the meeting's action, may fail (null) without throwing, and do without a container; the states
    // then do nothing.
    static std::unique_ptr<CLoginServerAction> CreateLoginServerAction(CConfDataContainer* container,
                                                                       SessionEventProcessor* record);
    static std::unique_ptr<CSelectRoomAction> CreateSelectRoomAction(CConfDataContainer* container,
                                                                     SessionEventProcessor* record);
    static std::unique_ptr<LoginFrontServerAction> CreateLoginFrontServerAction(CConfDataContainer* container,
                                                                               SessionEventProcessor* record);
    static std::unique_ptr<CStartupRoomAction> CreateStartupRoomAction(CConfDataContainer* container,
                                                                       SessionEventProcessor* record);
    // Both switches work on the meeting's record (state 6's, which states 7 to 9 share).
    static std::unique_ptr<CSwitchGroupRoomAction> CreateSwitchGroupRoomAction(CConfDataContainer* container,
                                                                             SessionEventProcessor* record);
    static std::unique_ptr<CSwitchMainRoomAction> CreateSwitchMainRoomAction(CConfDataContainer* container,
                                                                           SessionEventProcessor* record);
    static std::unique_ptr<CConfMainAction> CreateConfMainAction(CConfDataContainer* container);
};
