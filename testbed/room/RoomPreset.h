// One meeting room wired across the login site and the room server: the front server lists it
// and grants its login (the room server's address and a fresh token), and the room server holds
// the same room and token with a plain default record a test then changes. This is the one
// place where the room's service blocks are wired: the preset issues each service's check code,
// has the service register it (its `registerCheckCode`) and only then puts the block into the
// room, so a service can check a client's login against the code the client is told.
#pragma once

#include "testbed/conf/LoginTestServer.h"
#include "testbed/room/MeetingRoom.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace testbed::room {

// A service the room advertises in one of its blocks.
struct ServiceEndpoint
{
    uint16_t appID = 0;
    std::string addr;  // the service's address link
    std::string guid;  // left out of the block when empty
    // Called with the check code the room hands out, before any client can be told it.
    std::function<void(uint32_t checkCode)> registerCheckCode;
};

struct RoomServices
{
    std::optional<ServiceEndpoint> media;     // "AVServer"
    std::optional<ServiceEndpoint> desktop;   // "VNCServer"
    std::optional<ServiceEndpoint> whiteboard; // "WBDoc"
    std::optional<ServiceEndpoint> web;       // "WebDoc"
    std::optional<ServiceEndpoint> files;     // "FilesServer" (application id and address only)
};

struct RoomPresetInput
{
    uint32_t roomID = 101;
    uint16_t roomAppID = 12;
    std::string name = "Weekly";
    std::string roomServerLink; // the room server's AddressLink()
    std::string roomNodeID = "room-node-1";
    std::string password;       // empty: none asked
    uint32_t videoCount = 16;   // the videos a client may show and receive at once
    RoomServices services;
};

struct RoomPreset
{
    conf::TestRoom listing;    // what the front server lists
    conf::TestRoomGrant grant; // what its room login answers
    MeetingRoom room;          // what the room server serves
    // The check code of each block handed out, by block name.
    std::map<std::string, uint32_t> checkCodes;
};

RoomPreset MakeRoomPreset(const RoomPresetInput& input);
// Adds the room to the front server's list and grants.
void AddToFront(const RoomPreset& preset, conf::FrontBehaviour& front);

} // namespace testbed::room
