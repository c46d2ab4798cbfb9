// The user-to-user relay (6700): the room forwards what one participant addressed to another
// without reading it, so every value here comes from a peer and is checked like any input.
#include "meetingcore/ConfLog.h"
#include "meetingcore/protocol/ConfMsgReadValues.h"
#include "meetingcore/protocol/ConfMsgReader.h"
#include "meetingcore/config/ConfParamXml.h"
#include "wbase/WSysUtil.h"

using tinyxml2::XMLElement;
using namespace confread;

namespace {

// Vote texts fill 1,024-byte fields.
constexpr size_t kVoteTextBytes = 1024;

// Lets the caller tell a missing value from an empty one: both return an empty string, but the
// flag differs. The flag is written unconditionally, so the pointer must not be null.
std::wstring WideText(XMLElement* parent, const char* name, size_t maxChars, bool* present)
{
    // One place more than maxChars, for the terminator. The size handed to the getter includes it.
    std::wstring buffer(maxChars + 1, L'\0');
    *present = XmlMsg_GetValWString(parent, name, buffer.data(), buffer.size()) != nullptr;
    // Built from the pointer and not from the buffer, so that the text ends at the first
    // terminator and the unused zeros don't become part of its length.
    return *present ? std::wstring(buffer.c_str()) : std::wstring();
}

// The "val" of every child of the name, as wide text, in order; empty ones are left out.
std::list<std::wstring> WideList(XMLElement* parent, const char* name, size_t maxChars)
{
    std::list<std::wstring> list;
    for (XMLElement* child = parent->FirstChildElement(name); child; child = child->NextSiblingElement(name))
    {
        const char* text = child->Attribute("val");
        if (!text)
            continue;
        std::wstring wide = WBASELIB::Utf8ToWide(text);
        // Emptiness is tested after the conversion. A text that is too long is cut and kept, so
        // the list may hold shortened device names.
        if (!wide.empty())
            list.push_back(CutWide(wide, maxChars));
    }
    return list;
}

// Serves both the start of a vote and its published result; withCounts marks the latter.
// Incomplete items and options are left out without failing the vote, so the return value is
// always true and a receiver may get a vote with no items.
bool ReadVote(XMLElement* msg, bool withCounts, CVoteInfo& vote)
{
    // The record's own value serves as the default, so a missing ID or Dura leaves what CVoteInfo
    // was constructed with.
    vote.dwVoteID = UIntOr(msg, "ID", vote.dwVoteID);
    vote.dwCreateUserID = UIntOr(msg, "Creator", 0);
    ReadTextBelow(msg, "Name", vote.strName, kVoteTextBytes);
    ReadTextBelow(msg, "Desc", vote.strDesc, kVoteTextBytes);
    vote.dwDurationMinute = UIntOr(msg, "Dura", vote.dwDurationMinute);
    vote.bRememNameVote = static_cast<uint8_t>(IntOr(msg, "Remem", 0));
    // When a vote starts, the counts are not read even if the peer sent them; they keep their
    // initial values.
    if (withCounts)
    {
        vote.dwAllUserCount = UIntOr(msg, "UserCount", 0);
        vote.dwVotedUserCount = UIntOr(msg, "Voted", 0);
        vote.dwGiveupUserCount = UIntOr(msg, "Giveup", 0);
    }
    for (XMLElement* element = msg->FirstChildElement("Item"); element; element = element->NextSiblingElement("Item"))
    {
        VoteItem item;
        int32_t type = 0;
        // Skips only this item and goes on with the next, unlike the user lists, which end at the
        // first incomplete entry.
        if (!ReadInt(element, "Type", type) || !ReadTextBelow(element, "Cont", item.strContent, kVoteTextBytes))
            continue;
        item.nType = type;
        for (XMLElement* opt = element->FirstChildElement("Opt"); opt; opt = opt->NextSiblingElement("Opt"))
        {
            VoteOption option;
            if (!ReadTextBelow(opt, "Text", option.strText, kVoteTextBytes))
                continue;
            if (withCounts)
                option.nVotedCount = IntOr(opt, "Count", 0);
            // The local selection is not taken from the message; it starts cleared for the
            // participant who receives the vote.
            option.bLocalSel = 0;
            item.lsOption.push_back(std::move(option));
        }
        // An item without a readable option is dropped, and later ones move up: of items A, B and
        // C with B empty, C ends at index 1.
        if (!item.lsOption.empty())
            vote.vecVoteItem.push_back(std::move(item));
    }
    return true;
}

// Turns one voter's answer into a map from item to chosen options. A Ret with Item 0 and the Sel
// values 1 and 3 becomes 0 -> {1, 3}.
void ReadVoteResult(uint32_t src, XMLElement* msg, IConfMsgReadCallback* callback)
{
    const uint32_t id = UIntOr(msg, "ID", 0);
    const uint8_t giveUp = static_cast<uint8_t>(IntOr(msg, "Giveup", 0));
    VoteSelectionMap selections;
    // A voter who gave up has no selections: any Ret elements are ignored, and the callback gets
    // an empty map.
    if (giveUp == 0)
    {
        for (XMLElement* ret = msg->FirstChildElement("Ret"); ret; ret = ret->NextSiblingElement("Ret"))
        {
            int32_t item = -1;
            const bool hasItem = ReadInt(ret, "Item", item);
            std::list<int32_t> chosen;
            for (XMLElement* sel = ret->FirstChildElement("Sel"); sel; sel = sel->NextSiblingElement("Sel"))
                if (sel->Attribute("val"))
                    chosen.push_back(AttrInt(sel, "val"));
            // An answer without an item index or without a single usable Sel is left out, so no
            // entry in the map has an empty list. A repeated Item replaces the earlier answer.
            if (hasItem && !chosen.empty())
                selections[item] = std::move(chosen);
        }
    }
    callback->OnVoteResult(src, id, giveUp, selections);
}

void ReadVideoParamRep(uint32_t src, uint32_t dst, XMLElement* msg, IConfMsgReadCallback* callback)
{
    RemoteVideoParam param;
    // For these numbers -1 stands for "not sent", so the receiver must test for it before using
    // one as a size or a rate.
    param.nMaxVideoWidth = IntOr(msg, "MaxVideoWidth", -1);
    param.nMaxVideoHeight = IntOr(msg, "MaxVideoHeight", -1);
    // The attribute name is part of the protocol and must match the sender's spelling letter by
    // letter; otherwise the value stays at -1.
    param.nMaxQuality = IntOr(msg, "MaxQulity", -1);
    param.nMaxBitrate = IntOr(msg, "MaxBitRate", -1);
    param.nMaxFrameRate = IntOr(msg, "MaxFrameRate", -1);
    param.nIndexCur = IntOr(msg, "IndexCur", -1);
    // The -1 default becomes 255 in the byte, which keeps "not sent" apart from 0 and 1.
    param.bEnableQos = static_cast<uint8_t>(IntOr(msg, "EnableQos", -1));
    for (XMLElement* element = msg->FirstChildElement("paramitem"); element;
         element = element->NextSiblingElement("paramitem"))
    {
        RemoteVideoParamItem item;
        bool present = false;
        item.szCapDevice = WideText(element, "CapDevice", kRelayNameChars, &present);
        // Without the CapDevice value there is nothing to attach the parameters to, so the entry
        // is skipped. One with an empty name is kept, because only presence is tested.
        if (!present)
            continue;
        // The input list is optional; a device without it is still reported, with no inputs.
        if (XMLElement* inputs = Child(element, "VideoInputList"))
            item.lsInput = WideList(inputs, "Input", kRelayDeviceChars);
        ReadVideoParamValues(element, item.param);
        param.lsVideoParam.push_back(std::move(item));
    }
    callback->OnVideoParamRep(src, dst, param);
}

} // namespace

// Runs in three steps: find the receiver, settle who sent the message to whom, then pick the
// callback by the id of the inner msg element. A message that fails one of the first two steps, or
// has no msg id, is dropped before the log line.
void ParseTransData(ConfMsgCodec* codec, XMLElement* cmd)
{
    IConfMsgReadCallback* callback = codec ? codec->GetReadCallback() : nullptr;
    if (!callback || !cmd)
        return;
    // One value read twice: without DstUserID (a relay to a list) the destination is the source.
    int32_t value = -1;
    // Relies on ReadInt leaving the number alone when the attribute is missing. With SrcUserID 12
    // and no DstUserID both ends become 12; with no SrcUserID the -1 remains and the message is
    // dropped below.
    ReadInt(cmd, "SrcUserID", value);
    const uint32_t src = static_cast<uint32_t>(value);
    ReadInt(cmd, "DstUserID", value);
    const uint32_t dst = static_cast<uint32_t>(value);
    if (src == 0xFFFFFFFF || dst == 0xFFFFFFFF)
        return;
    XMLElement* msg = Child(cmd, "msg");
    const char* idText = msg ? msg->Attribute("id") : nullptr;
    if (!idText)
        return;
    const int32_t id = AttrInt(msg, "id");
    ConfLog("ParseTransData MsgID:%d.\n", id);

    // Scratch values for the short cases. Each is used only after its own ReadInt has succeeded.
    int32_t a = 0;
    int32_t b = 0;
    GUID guid{};
    switch (id)
    {
    case 6701:
        if (ReadInt(msg, "state", a))
            callback->OnVNCControlState(src, dst, static_cast<uint8_t>(a));
        break;
    case 6702:
        if (ReadInt(msg, "cmd", a))
            callback->OnControlCamera(src, dst, static_cast<uint8_t>(a), static_cast<uint8_t>(IntOr(msg, "ID", 0)));
        break;
    case 6705:
    {
        VideoParam param;
        ReadVideoParamValues(msg, param);
        // A request without EnableQos counts as 1, whereas the reply 6720 reports a missing one as
        // 255.
        callback->OnSetVideoParam(src, dst, static_cast<int8_t>(IntOr(msg, "EnableQos", 1)), param);
        break;
    }
    case 6706:
        // The result is not tested, so the report goes out even without a Guid, unlike the roll
        // calls below, which need theirs. A missing RecvState arrives as 255.
        XmlMsg_GetValGuid(msg, "Guid", &guid);
        callback->OnTransDataReceiveInfo(src, dst, guid, static_cast<uint8_t>(IntOr(msg, "RecvState", -1)));
        break;
    case 6707:
        if (ReadInt(msg, "VVDev", a))
            callback->OnSetVVDev(src, dst, a);
        break;
    case 6708: callback->OnCameraParamReq(src, dst); break;
    case 6709:
    {
        std::list<RemoteCameraParam> cameras;
        // XML names are case-sensitive: this reply uses ParamItem, while the video reply 6720 uses
        // paramitem. Each element gives one camera, and the callback runs even if there are none.
        for (XMLElement* item = msg->FirstChildElement("ParamItem"); item; item = item->NextSiblingElement("ParamItem"))
        {
            RemoteCameraParam camera;
            ReadCameraParamValues(item, camera);
            cameras.push_back(std::move(camera));
        }
        callback->OnCameraParamRep(src, dst, cameras);
        break;
    }
    case 6710:
    {
        RemoteCameraParam camera;
        ReadCameraParamValues(msg, camera);
        callback->OnSetCameraParam(src, dst, camera);
        break;
    }
    case 6718: callback->OnAudioParamReq(src, dst); break;
    case 6719:
    {
        RemoteAudioParam param;
        param.lsPlayDevice = WideList(msg, "PlayDevice", kRelayDeviceChars);
        param.lsCapDevice = WideList(msg, "CapDevice", kRelayDeviceChars);
        ReadAudioParamValues(msg, param.param);
        callback->OnAudioParamRep(src, dst, param);
        break;
    }
    case 6720: ReadVideoParamRep(src, dst, msg, callback); break;
    case 6721:
        // The GUID identifies the roll call, so without it the message is ignored; a missing
        // Duration only falls back to 15.
        if (XmlMsg_GetValGuid(msg, "GUID", &guid))
            callback->OnStartQuickRollCall(src, guid, UIntOr(msg, "Duration", 15));
        break;
    case 6722:
        if (XmlMsg_GetValGuid(msg, "GUID", &guid))
            callback->OnStopQuickRollCall(src, guid);
        break;
    case 6723:
        if (XmlMsg_GetValGuid(msg, "GUID", &guid))
            callback->OnAckQuickRollCall(src, dst, guid);
        break;
    case 6735:
    {
        AudioParam param;
        ReadAudioParamValues(msg, param);
        callback->OnSetAudioParam(src, dst, param);
        break;
    }
    case 6737: callback->OnVideoParamReq(src, dst); break;
    case 6738:
    {
        const uint32_t user = UIntOr(msg, "UserID", 0);
        const uint32_t remain = UIntOr(msg, "RemainTime", 0);
        // MediaID may be 0, so its presence is tested. The user and the remaining time must not be
        // 0, which also covers their absence.
        if (ReadInt(msg, "MediaID", b) && user != 0 && remain != 0)
            callback->OnVideoPollPreNotify(src, user, static_cast<uint8_t>(b), remain);
        break;
    }
    case 6739:
    case 6742:
    {
        CVoteInfo vote;
        // Only the published result, 6742, carries counts; the same record type then goes to one
        // of two callbacks.
        ReadVote(msg, id == 6742, vote);
        if (id == 6739)
            callback->OnStartVote(src, vote);
        else
            callback->OnBrdVoteResult(src, vote);
        break;
    }
    case 6740:
        // Stopping and closing need the vote's ID to have any effect. ReadVoteResult, by contrast,
        // passes on a missing ID as 0.
        if (ReadInt(msg, "ID", a))
            callback->OnStopVote(src, static_cast<uint32_t>(a));
        break;
    case 6741:
        if (ReadInt(msg, "ID", a))
            callback->OnCloseVote(src, static_cast<uint32_t>(a));
        break;
    case 6743: ReadVoteResult(src, msg, callback); break;
    default:
        // Sub-ids nobody reads here (watermarks 6748 and 6749 among them) were logged above.
        break;
    }
}
