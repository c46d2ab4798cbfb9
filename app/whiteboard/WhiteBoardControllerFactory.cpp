/*
 * Registers a factory that makes a new MutiWBCtrl each time it is called.
 */
#include "whiteboard/WhiteBoardControllerFactory.h"

#include "whiteboard/MutiWBCtrl.h"

namespace whiteboard {

void InstallWhiteBoardController()
{
    SetMeetingWBControllerFactory([] { return std::make_unique<MutiWBCtrl>(); });
}

} // namespace whiteboard
