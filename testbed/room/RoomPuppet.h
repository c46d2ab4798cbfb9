// A scripted participant of the test room server: a test makes it join and leave, change its
// own or (with the right) others' states, ask for the chair, send any request or relay, and
// reads back what the server delivered to it. Its requests take the same checks and give the
// same pushes as a client's; it has no session of its own.
#pragma once

#include "testbed/conf/ConfWire.h"
#include "testbed/room/RoomRequest.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace testbed::room {

class RoomTestServer;

class RoomPuppet
{
public:
    RoomPuppet(RoomTestServer& server, uint32_t userID) : m_server(&server), m_userID(userID) {}

    uint32_t ID() const { return m_userID; }

    // Ready as a client after its entry (6517): the room learns of it, it learns of the room.
    void Join();
    // Leaves as a client does (6505).
    void Leave();
    // Any request, as this participant sends it.
    void Request(const conf::Command& command);
    // A state announcement (6509) about `userID`: `fill` adds the values.
    void States(uint32_t userID, const std::function<void(conf::Command&)>& fill);
    // The audio state of its own channel 0.
    void SetAudioState(uint8_t state);
    // The main speaker's data state (2) or none (0), of itself or another.
    void SetDataState(uint32_t userID, uint8_t state);
    // Lays the meeting out for everyone as the chair or main speaker does (6513): the video area
    // alone, split into `split` places (4, 9, 16, 25, ... as the clients' layouts name them).
    void SetVideoLayout(uint32_t split);
    // Asks for the chair with the password (6511).
    void AskChair(const std::string& password);
    // A relay with that sub-id to one participant, with `src` as its SrcUserID (0: its own
    // id); `fill` adds the sub-message's values to "msg".
    void Relay(uint32_t dst, uint16_t msgID, const std::function<void(tinyxml2::XMLElement* msg)>& fill = {},
               uint32_t src = 0);

    // What the server delivered to it, in order.
    std::vector<RoomRequest> Received() const;
    // Waits until it received a command of that id (and relay sub-id when not 0).
    bool WaitReceived(uint16_t id, uint16_t msgID = 0, int milliseconds = 10000) const;

private:
    RoomTestServer* m_server;
    uint32_t m_userID;
};

} // namespace testbed::room
