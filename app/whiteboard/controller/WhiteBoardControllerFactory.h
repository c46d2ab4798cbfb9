// The application's whiteboards: installed once at program start-up, before the first meeting
// window opens, so that each meeting data area gets a whiteboard controller.
#pragma once

namespace whiteboard {

void InstallWhiteBoardController();

} // namespace whiteboard
