// How the video parameters of the six local video media are chosen before the meeting window
// opens, over the container's configuration, current room and local user. Main thread only.
#pragma once

class CConfDataContainer;

// For the user and room the parameters were last chosen for, the stored ones stay. Otherwise
// each medium gets the room's setting (when the room imposes one: its encoder and quality, mode
// 2, its size and bitrate capped by the product's limits) or the default row (640 x 480 at 10
// frames and 239 kbit/s when the room broadcasts two videos without dual display, else at 15
// frames and 359 kbit/s, capped by the same limits); every size is made landscape, snapped to a
// camera size (352 x 288 at the least) and turned portrait for a vertical camera. The user and
// room are then remembered.
void ChooseInitialVideoParams(CConfDataContainer& container);
