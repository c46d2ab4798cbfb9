/*
 * Builds the two matching halves of one room: the listing and grant a front server answers with,
 * and the room a room server serves. MakeRoomPreset draws one token for both halves, then passes
 * each service through WireService, which adds a block with its own check code where one applies.
 * AddToFront copies only the front half; the room and the check codes stay in the preset for the
 * room server's side.
 */
#include "testbed/room/RoomPreset.h"

#include <cstdio>
#include <random>

namespace testbed::room {

namespace {

// A fresh secret per preset: nothing a client could know without the front server.
std::string NewToken(std::random_device& random)
{
    // Four 32-bit draws of eight padded digits each make 32 characters; the padding keeps the
    // length fixed, as 0x1a2b gives "00001a2b". The ninth char of the buffer is the terminator.
    std::string token;
    char hex[9];
    for (int i = 0; i < 4; ++i)
    {
        std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(random()));
        token += hex;
    }
    return token;
}

// The remainder is 0 to 2147483645, so a code lies in 1 to 2147483646: never 0, and Values::Set
// writes it without turning it negative.
uint32_t NewCheckCode(std::random_device& random)
{
    // Kept within the positive signed range: codes travel as signed decimal text.
    return 1 + static_cast<uint32_t>(random() % 0x7FFFFFFEu);
}

void WireService(RoomPreset& preset, const char* block, const std::optional<ServiceEndpoint>& service,
                 std::random_device& random)
{
    // An unset service leaves no block in the room and no entry in checkCodes.
    if (!service)
        return;
    Values values;
    values.Set("AppID", int64_t{service->appID});
    // The file service gets neither check code nor Guid, and its registerCheckCode is not called
    // even when set.
    if (std::string(block) != "FilesServer")
    {
        const uint32_t code = NewCheckCode(random);
        if (service->registerCheckCode)
            service->registerCheckCode(code);
        preset.checkCodes[block] = code;
        values.Set("CheckCode", int64_t{code});
    }
    values.Set("Addr", service->addr);
    if (!service->guid.empty() && std::string(block) != "FilesServer")
        values.Set("Guid", service->guid);
    preset.room.services[block] = values;
}

} // namespace

RoomPreset MakeRoomPreset(const RoomPresetInput& input)
{
    std::random_device random;
    RoomPreset preset;
    preset.listing.roomID = input.roomID;
    preset.listing.appID = input.roomAppID;
    preset.listing.name = input.name;
    preset.listing.maxUsers = 50;

    const std::string token = NewToken(random);
    preset.grant.token = token;
    preset.grant.roomSrvNodeID = "room-srv-" + std::to_string(input.roomID);
    preset.grant.servers = {{input.roomServerLink, "RoomSrv"}};

    MeetingRoom& room = preset.room;
    room.roomID = input.roomID;
    room.token = token;
    room.password = input.password;
    room.nodes = {{input.roomNodeID, "Head office", ""}};
    room.room = {{"Name", input.name}, {"CompanyID", "1"}, {"Mode", "0"}, {"Lock", "0"}, {"EnableRecord", "1"}};
    room.roomConfig = {{"EnableAudio", "1"},   {"EnableVideo", "1"},  {"EnableWB", "1"},
                       {"EnableFile", "1"},    {"AudioBrdCount", "16"}, {"VideoBrdCount", std::to_string(input.videoCount)},
                       {"VideoRcvCountChair", std::to_string(input.videoCount)},
                       {"VideoRcvCountAttender", std::to_string(input.videoCount)},
                       {"VideoWidth", "640"},  {"VideoHeight", "480"}, {"VideoBitrate", "512"},
                       {"VideoFrameRate", "15"}};
    room.avSetting = {{"UseSetting", "0"}};
    // No display name for all: each participant goes by the name it logged in with.
    room.user = {{"Right", "2"}, {"UserLevel", "0"}, {"UserNodeID", input.roomNodeID}};

    WireService(preset, "AVServer", input.services.media, random);
    WireService(preset, "VNCServer", input.services.desktop, random);
    WireService(preset, "WBDoc", input.services.whiteboard, random);
    WireService(preset, "WebDoc", input.services.web, random);
    WireService(preset, "FilesServer", input.services.files, random);
    return preset;
}

void AddToFront(const RoomPreset& preset, conf::FrontBehaviour& front)
{
    // Adding a second preset with the same room id lists the room twice, while its grant replaces
    // the earlier one.
    front.rooms.push_back(preset.listing);
    front.grants[preset.listing.roomID] = preset.grant;
}

} // namespace testbed::room
