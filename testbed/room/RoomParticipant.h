// One participant of the room as the room server keeps it: who it is, its right and every state
// and channel it announced. The server writes it into the user lists it pushes (6602 for the
// room's users, 6603 for members who are not in) and changes it by the channel (6508) and state
// (6509) announcements it accepted, so a later arrival gets the room as it stands.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <compare>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testbed::room {

constexpr uint8_t kRightListener = 1;
constexpr uint8_t kRightAttender = 2;
constexpr uint8_t kRightChair = 3;
constexpr uint8_t kStateDone = 2; // a granted or open state; data state 2 marks the main speaker

struct AudioChannelRecord
{
    uint8_t id = 0;
    std::string name;
    uint8_t state = 0;
    // A device the participant has (announced with 6508, or given with the record). A state
    // alone (a request to speak without a device) makes none: a list, whose audio channel the
    // clients take for a device, leaves it out.
    bool announced = true;
};

struct VideoChannelRecord
{
    std::string name;
    uint8_t state = 0;
};

struct ParticipantRecord
{
    uint32_t userID = 0;
    std::string name;
    std::string displayName;
    uint8_t right = kRightAttender;
    uint8_t level = 0;
    std::string nodeID;
    std::string deptID;
    std::string userIP;
    uint8_t sex = 0;
    std::string tel;
    std::string mobile;
    std::string email;
    int32_t terminalType = 1;
    uint8_t userType = 0;

    uint8_t dataState = 0;
    uint8_t vncState = 0;
    uint8_t vncAudioID = 255;
    uint8_t groupState = 0;
    uint8_t wbMarkState = 0;
    uint8_t audioShareID = 0;
    uint8_t videoShareID = 0;
    uint8_t mediaShareState = 0;
    uint8_t audioOutMute = 0;
    uint8_t enableChat = 1;
    int32_t defVideoDevID = 0;
    std::optional<AudioChannelRecord> audio;
    std::map<uint8_t, VideoChannelRecord> videos; // by channel id
    uint32_t privateTalkDst = 0;
    uint8_t privateTalkState = 0;

    // For members listed by 6603 only.
    uint8_t callRight = 0;

    bool IsChair() const { return right == kRightChair; }
    bool IsMainSpeaker() const { return dataState == kStateDone; }
};

// A source of a participant's media as its media server knows it: the media type (1 audio, 2
// video) and the media id.
struct MediaSource
{
    uint8_t type = 0;
    uint8_t id = 0;
    auto operator<=>(const MediaSource&) const = default;
};
constexpr uint8_t kMediaAudio = 1;
constexpr uint8_t kMediaVideo = 2;

// The sources the room lets the participant send by its states: its audio while the audio state
// is 2 (as media id 0, the one audio source every client has, whatever the room's channel id),
// and each video channel whose state is 2 (as the channel's id).
std::set<MediaSource> GrantedSources(const ParticipantRecord& user);

// One user of a 6602 list, every value the client reads; its audio channel only when announced.
void WriteRoomUser(tinyxml2::XMLElement* list, const ParticipantRecord& user);
// The audio state that the list leaves out, of a participant without an announced device whose
// state is not 0, as the 6609 that told those present of it; none otherwise.
std::optional<std::vector<uint8_t>> UnlistedAudioState(const ParticipantRecord& user);
// One member of a 6603 list.
void WriteMember(tinyxml2::XMLElement* list, const ParticipantRecord& member);

// Applies an accepted channel announcement (the children of a 6508): add and modify set a
// channel, remove drops it.
void ApplyChannels(const tinyxml2::XMLElement& cmd, ParticipantRecord& user);
// Applies an accepted state announcement (the children of a 6509).
void ApplyStates(const tinyxml2::XMLElement& cmd, ParticipantRecord& user);

} // namespace testbed::room
