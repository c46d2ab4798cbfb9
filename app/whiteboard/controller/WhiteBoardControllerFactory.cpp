/*
 * Registers a factory that builds a fresh MutiWBCtrl at each call, owned by the caller.
 */
#include "whiteboard/controller/WhiteBoardControllerFactory.h"

#include "whiteboard/controller/MutiWBCtrl.h"

namespace whiteboard {

void InstallWhiteBoardController()
{
    SetMeetingWBControllerFactory([] { return std::make_unique<MutiWBCtrl>(); });
}

} // namespace whiteboard
