// One request the room server received, as it keeps it for the tests: read from the command
// the client sent, which may be anything a hostile client can put into a payload.
#pragma once

#include "testbed/conf/ConfWire.h"

#include <cstdint>
#include <optional>
#include <string>

namespace testbed::room {

// One request as received.
struct RoomRequest
{
    uint16_t session = 0;
    uint16_t id = 0;
    std::string ver;
    uint16_t msgID = 0; // the relay sub-id of a 6700 (the "id" of its "msg" child), else 0
    std::string text;   // the command's XML text
    // The "val" of a value, found by its path of element names ("UserID", "Capability/Mode",
    // "msg/Guid"); nothing when absent.
    std::optional<std::string> Value(const std::string& path) const;
};

// The record of a received command.
RoomRequest RecordRequest(uint16_t session, const conf::ReceivedCommand& command);

} // namespace testbed::room
