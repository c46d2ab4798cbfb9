/*
 * Turns a participant record into the XML the room server sends, and applies accepted
 * announcements to it. ApplyChannels adds and removes channels and ApplyStates sets their states;
 * WriteRoomUser and UnlistedAudioState then write the result for a later arrival, and
 * GrantedSources derives from the same states what may be sent. The functions keep nothing between
 * calls: the record passed in holds all the state, and they take no lock on it.
 */
#include "testbed/room/RoomParticipant.h"

#include "testbed/conf/ConfWire.h"

namespace testbed::room {

namespace {

using tinyxml2::XMLElement;
using conf::AddGroup;
using conf::Command;

// A user id above 2147483647 goes out negative: 3000000000 is written as -1294967296. Reading it
// back through Take into a uint32_t restores 3000000000.
void AddInt(XMLElement* parent, const char* name, int64_t value)
{
    // Integers travel as signed 32-bit decimal text.
    Command::AddTo(parent, name, std::to_string(static_cast<int32_t>(value)));
}

// The "val" of the first child of that name as a number: signed or unsigned 32-bit decimal.
std::optional<int64_t> IntVal(const XMLElement* parent, const char* name)
{
    const XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    if (!child)
        return std::nullopt;
    int value = 0;
    if (child->QueryIntAttribute("val", &value) == tinyxml2::XML_SUCCESS)
        return value;
    unsigned wide = 0;
    if (child->QueryUnsignedAttribute("val", &wide) == tinyxml2::XML_SUCCESS)
        return wide;
    return std::nullopt;
}

std::optional<std::string> TextVal(const XMLElement* parent, const char* name)
{
    const XMLElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    // An empty val is still a value, so TakeText can clear a field with it; only a missing child
    // or attribute gives nothing.
    const char* value = child ? child->Attribute("val") : nullptr;
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// Overwrites the field only when the child holds a number, so an announcement may carry just the
// values that change. The cast keeps the low bits: 258 taken into a uint8_t becomes 2.
template <typename T>
void Take(const XMLElement* parent, const char* name, T& field)
{
    if (const std::optional<int64_t> value = IntVal(parent, name))
        field = static_cast<T>(*value);
}

void TakeText(const XMLElement* parent, const char* name, std::string& field)
{
    if (std::optional<std::string> value = TextVal(parent, name))
        field = std::move(*value);
}

// The values both lists carry.
XMLElement* WriteListUser(XMLElement* list, const ParticipantRecord& user)
{
    XMLElement* element = AddGroup(list, "User");
    AddInt(element, "UserID", user.userID);
    AddInt(element, "Right", user.right);
    AddInt(element, "UserLevel", user.level);
    Command::AddTo(element, "Name", user.name);
    Command::AddTo(element, "DisplayName", user.displayName);
    Command::AddTo(element, "UserNodeID", user.nodeID);
    Command::AddTo(element, "DeptID", user.deptID);
    Command::AddTo(element, "UserIP", user.userIP);
    AddInt(element, "Sex", user.sex);
    Command::AddTo(element, "Tel", user.tel);
    Command::AddTo(element, "Mobile", user.mobile);
    Command::AddTo(element, "EMail", user.email);
    return element;
}

} // namespace

// With audio in state 2 under channel id 5, video 0 in state 2 and video 1 in state 1, the result
// is {1, 0} and {2, 0}: the audio's own id is not used.
std::set<MediaSource> GrantedSources(const ParticipantRecord& user)
{
    std::set<MediaSource> sources;
    if (user.audio && user.audio->state == kStateDone)
        sources.insert({kMediaAudio, 0});
    for (const auto& [id, channel] : user.videos)
        if (channel.state == kStateDone)
            sources.insert({kMediaVideo, id});
    return sources;
}

void WriteRoomUser(XMLElement* list, const ParticipantRecord& user)
{
    XMLElement* element = WriteListUser(list, user);
    AddInt(element, "DataState", user.dataState);
    AddInt(element, "VNCState", user.vncState);
    AddInt(element, "VNCAudioID", user.vncAudioID);
    AddInt(element, "GroupState", user.groupState);
    AddInt(element, "WBMarkState", user.wbMarkState);
    AddInt(element, "UserType", user.userType);
    AddInt(element, "DefVideoDevID", user.defVideoDevID);
    AddInt(element, "AudioShareID", user.audioShareID);
    AddInt(element, "VideoShareID", user.videoShareID);
    AddInt(element, "MediaShareState", user.mediaShareState);
    AddInt(element, "AudioOutMute", user.audioOutMute);
    AddInt(element, "TerminalType", user.terminalType);
    AddInt(element, "EnableChat", user.enableChat);
    // An unannounced channel with a nonzero state goes out through UnlistedAudioState instead; the
    // two conditions never both hold, so the channel is told one way only.
    if (user.audio && user.audio->announced)
    {
        XMLElement* audio = AddGroup(element, "Audio");
        AddInt(audio, "ID", user.audio->id);
        Command::AddTo(audio, "Name", user.audio->name);
        AddInt(audio, "State", user.audio->state);
    }
    for (const auto& [id, channel] : user.videos)
    {
        XMLElement* video = AddGroup(element, "Video");
        AddInt(video, "ID", id);
        Command::AddTo(video, "Name", channel.name);
        AddInt(video, "State", channel.state);
    }
    // The talk partner is written only while a talk state is set; a partner left over from a talk
    // whose state went back to 0 stays out.
    if (user.privateTalkState != 0)
    {
        XMLElement* talk = AddGroup(element, "PrivateTalk");
        AddInt(talk, "DstUserID", user.privateTalkDst);
        AddInt(talk, "State", user.privateTalkState);
    }
}

std::optional<std::vector<uint8_t>> UnlistedAudioState(const ParticipantRecord& user)
{
    if (!user.audio || user.audio->announced || user.audio->state == 0)
        return std::nullopt;
    Command command(6609);
    AddInt(command.Element(), "UserID", user.userID);
    XMLElement* audio = AddGroup(command.Element(), "Audio");
    AddInt(audio, "ID", user.audio->id);
    AddInt(audio, "State", user.audio->state);
    return command.Pack();
}

void WriteMember(XMLElement* list, const ParticipantRecord& member)
{
    XMLElement* element = WriteListUser(list, member);
    AddInt(element, "CallRight", member.callRight);
}

void ApplyChannels(const XMLElement& cmd, ParticipantRecord& user)
{
    // Any other operation, or none at all, adds or modifies.
    constexpr int64_t kRemove = 3;
    if (const XMLElement* audio = cmd.FirstChildElement("Audio"))
    {
        if (IntVal(audio, "Operation").value_or(0) == kRemove)
            user.audio.reset();
        else
        {
            // Starts from the channel already held, so a modify that carries no Name keeps the old
            // one and the state survives. A state kept from before the device was announced, say
            // 2, thereby moves into the list once announced is set.
            AudioChannelRecord channel = user.audio.value_or(AudioChannelRecord{});
            Take(audio, "ID", channel.id);
            TakeText(audio, "Name", channel.name);
            channel.announced = true;
            user.audio = channel;
        }
    }
    for (const XMLElement* video = cmd.FirstChildElement("Video"); video; video = video->NextSiblingElement("Video"))
    {
        uint8_t id = 0;
        Take(video, "ID", id);
        // Removal drops the state along with the channel, so GrantedSources no longer returns it;
        // removing an unknown id does nothing. Otherwise operator[] creates a missing channel in
        // state 0, which grants nothing until ApplyStates raises it to 2.
        if (IntVal(video, "Operation").value_or(0) == kRemove)
            user.videos.erase(id);
        else
            TakeText(video, "Name", user.videos[id].name);
    }
    Take(&cmd, "DefVideoDevID", user.defVideoDevID);
}

void ApplyStates(const XMLElement& cmd, ParticipantRecord& user)
{
    if (const XMLElement* audio = cmd.FirstChildElement("Audio"))
    {
        // A state for a channel never announced is kept, as the client counts it open (the media
        // grants follow it), but it announces no device.
        AudioChannelRecord channel = user.audio.value_or(AudioChannelRecord{0, {}, 0, false});
        Take(audio, "ID", channel.id);
        Take(audio, "State", channel.state);
        user.audio = channel;
    }
    for (const XMLElement* video = cmd.FirstChildElement("Video"); video; video = video->NextSiblingElement("Video"))
    {
        uint8_t id = 0;
        Take(video, "ID", id);
        // Unlike audio, a video state needs a channel that is already held: for an unknown id it
        // is dropped, so a state alone never adds a video to the list or the grants.
        auto it = user.videos.find(id);
        if (it != user.videos.end())
            Take(video, "State", it->second.state);
    }
    Take(&cmd, "DataState", user.dataState);
    Take(&cmd, "VNCState", user.vncState);
    Take(&cmd, "VNCAudioID", user.vncAudioID);
    Take(&cmd, "WBMarkState", user.wbMarkState);
    Take(&cmd, "AudioShareID", user.audioShareID);
    Take(&cmd, "VideoShareID", user.videoShareID);
    Take(&cmd, "MediaShareState", user.mediaShareState);
    Take(&cmd, "AudioOutMute", user.audioOutMute);
    Take(&cmd, "Right", user.right);
    Take(&cmd, "EnableChat", user.enableChat);
    Take(&cmd, "GroupState", user.groupState);
    if (const XMLElement* talk = cmd.FirstChildElement("PrivateTalk"))
    {
        // Partner and state are taken separately, so ending a talk needs only a State of 0.
        Take(talk, "DstUserID", user.privateTalkDst);
        Take(talk, "State", user.privateTalkState);
    }
    if (const XMLElement* info = cmd.FirstChildElement("Info"))
    {
        Take(info, "Sex", user.sex);
        TakeText(info, "DisplayName", user.displayName);
        TakeText(info, "Tel", user.tel);
        TakeText(info, "Mobile", user.mobile);
        TakeText(info, "EMail", user.email);
    }
}

} // namespace testbed::room
