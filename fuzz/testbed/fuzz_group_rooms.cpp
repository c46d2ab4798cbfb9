// What clients send the room test server's group rooms: payloads of the conference protocol,
// each a 16-bit little-endian length, the session it came on (one byte: session 1 is the
// chair's, 2 and 3 other participants', 4 and 5 new sessions) and the payload itself. Whatever
// the commands, the group rooms answer only sessions that exist and admit only to rooms they
// made.
#include "FuzzCheck.h"
#include "FuzzFrames.h"

#include "testbed/conf/ConfWire.h"
#include "testbed/room/GroupRooms.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

using namespace testbed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::map<uint16_t, uint32_t> participants = {{1, 100}, {2, 200}, {3, 300}};
    room::GroupRooms::Host host;
    host.send = [](uint16_t session, const std::vector<uint8_t>& payload) {
        FUZZ_CHECK(session >= 1 && session <= 5 && !payload.empty());
    };
    host.mainParticipants = [&participants] { return participants; };
    host.isChair = [](uint32_t user) { return user == 100; };
    host.mainRoom = [] {
        room::MeetingRoom main;
        main.roomID = 5000;
        main.token = "main-token";
        return main;
    };
    host.addressLink = [] { return std::string("TCP:127.0.0.1:6000;"); };
    host.close = [](uint16_t session) { FUZZ_CHECK(session >= 1 && session <= 5); };
    room::GroupRooms rooms(host);

    ForEachFrame<2>(data, size, [&](const uint8_t* message, uint32_t length) {
        if (length < 1)
            return;
        const uint16_t session = static_cast<uint16_t>(1 + message[0] % 5);
        const auto command = conf::UnpackCommand(message + 1, length - 1);
        if (command)
            rooms.Handle(session, *command);
    });
    for (const auto& [session, member] : rooms.Members())
    {
        FUZZ_CHECK(session >= 1 && session <= 5);
        FUZZ_CHECK(rooms.Room(member.first).has_value());
    }
    for (uint16_t session = 1; session <= 5; ++session)
        rooms.SessionClosed(session);
    return 0;
}
