// The command readers' internal split: participant commands, room commands and the relay.
#pragma once

#include "meetingcore/protocol/IConfMsgReadCallback.h"

#include <tinyxml2.h>

#include <cstdint>

namespace confread {

// 6602 to 6609 and the knock commands 6604 and 6504. False for an id it does not read.
bool DispatchUserCommand(uint16_t id, tinyxml2::XMLElement* cmd, IConfMsgReadCallback* callback);
// Every other room-server push; false for an id no reader takes.
bool DispatchRoomCommand(uint16_t id, tinyxml2::XMLElement* cmd, IConfMsgReadCallback* callback);

} // namespace confread
