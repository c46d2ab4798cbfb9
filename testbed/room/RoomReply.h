// The room server's replies, written from the protocol's tables with the testbed's own command
// writer rather than the client's, so that the two ends are written apart.
#pragma once

#include "testbed/conf/ConfWire.h"
#include "testbed/room/MeetingRoom.h"

#include <cstdint>
#include <memory>

namespace testbed::room {

constexpr uint16_t kMeetingLogin = 6501;
constexpr uint16_t kMeetingLogout = 6505;
constexpr uint16_t kMeetingLoginReply = 6601;
constexpr uint16_t kLoginProgress = 6617;
constexpr uint16_t kRelay = 6700;

// The meeting-login reply: the result alone when it is not 0, else the whole room.
std::unique_ptr<conf::Command> LoginReply(const MeetingRoom& room, int32_t result);

} // namespace testbed::room
