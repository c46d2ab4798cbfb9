// The user-to-user relay requests (command 6700): device parameters, camera and desktop
// control, file acknowledgements, roll calls, video polling, votes and watermarks.
#include "meetingcore/protocol/ConfMsgProcessor.h"

#include "confproto/ConfXmlMsg.h"
#include "meetingcore/protocol/ConfMsgWriteValues.h"
#include "meetingcore/config/ConfParamXml.h"

#include <string>

using confwrite::AddCutString;
using tinyxml2::XMLElement;

namespace {

// This command number is shared by the requests in this file. The fourth argument to Relay or
// RelayToList tells them apart, so a new request needs its own number there and not a new Cmd
// value.
constexpr uint16_t kRelayCmd = 6700;
// The reader keeps vote texts shorter than 1,024 bytes.
constexpr size_t kMaxVoteTextBytes = 1023;

} // namespace

void CConfMsgProcessor::WriteTransDataReceiveInfo(uint32_t src, uint32_t dst, const GUID& fileGuid,
                                                  uint8_t recvState)
{
    // The writers follow one order: build a local Cmd, let Relay address it and hand back the
    // element for the fields, add the fields, then Send. A field added after Send would miss the
    // message, and cmd is gone once the method returns.
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6706);
    XmlMsg_AddValGuid(msg, "Guid", &fileGuid);
    // The braces widen the byte to int32_t and refuse to compile if the source type ever becomes
    // one that could lose value, which a cast would let through.
    XmlMsg_AddValInt(msg, "RecvState", int32_t{recvState});
    Send(cmd);
}

void CConfMsgProcessor::WriteVNCControlState(uint32_t src, uint32_t dst, uint8_t state)
{
    Cmd cmd(kRelayCmd);
    XmlMsg_AddValInt(Relay(cmd, src, dst, 6701), "state", int32_t{state});
    Send(cmd);
}

void CConfMsgProcessor::WriteControlCamera(uint32_t src, uint32_t dst, uint8_t command, uint8_t cameraID)
{
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6702);
    XmlMsg_AddValInt(msg, "cmd", int32_t{command});
    XmlMsg_AddValInt(msg, "ID", int32_t{cameraID});
    Send(cmd);
}

void CConfMsgProcessor::WriteAudioParamReq(uint32_t src, uint32_t dst)
{
    Cmd cmd(kRelayCmd);
    // The returned element is ignored because the request has no fields: sender, receiver and the
    // number 6718 say everything. The answer is built by WriteAudioParamRep.
    Relay(cmd, src, dst, 6718);
    Send(cmd);
}

void CConfMsgProcessor::WriteAudioParamRep(uint32_t src, uint32_t dst, const RemoteAudioParam& param)
{
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6719);
    // Devices become repeated PlayDevice entries in list order, with no count. An empty list
    // writes none, and the message is still sent.
    for (const std::wstring& device : param.lsPlayDevice)
        XmlMsg_AddValWString(msg, "PlayDevice", CutWide(device, kRelayDeviceChars).c_str());
    for (const std::wstring& device : param.lsCapDevice)
        XmlMsg_AddValWString(msg, "CapDevice", CutWide(device, kRelayDeviceChars).c_str());
    // The settings go beside the device entries in the same element. WriteSetAudioParam uses the
    // same helper, so a change to its fields alters both the report (6719) and the set request
    // (6735).
    WriteAudioParamValues(msg, param.param);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetAudioParam(uint32_t src, uint32_t dst, const AudioParam& param)
{
    Cmd cmd(kRelayCmd);
    WriteAudioParamValues(Relay(cmd, src, dst, 6735), param);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoParamReq(uint32_t src, uint32_t dst)
{
    Cmd cmd(kRelayCmd);
    // Request and answer numbers are not neighbours here: 6737 asks and 6720 answers, while audio
    // uses 6718 and 6719. Don't derive one from the other.
    Relay(cmd, src, dst, 6737);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoParamRep(uint32_t src, uint32_t dst, const RemoteVideoParam& param)
{
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6720);
    XmlMsg_AddValInt(msg, "MaxVideoWidth", param.nMaxVideoWidth);
    XmlMsg_AddValInt(msg, "MaxVideoHeight", param.nMaxVideoHeight);
    XmlMsg_AddValInt(msg, "MaxQulity", param.nMaxQuality);
    XmlMsg_AddValInt(msg, "MaxBitRate", param.nMaxBitrate);
    XmlMsg_AddValInt(msg, "MaxFrameRate", param.nMaxFrameRate);
    XmlMsg_AddValInt(msg, "IndexCur", param.nIndexCur);
    // This flag belongs to the whole report and sits outside the per-device items.
    // WriteSetVideoParam likewise writes it next to the parameters, from a separate argument.
    XmlMsg_AddValInt(msg, "EnableQos", int32_t{param.bEnableQos});
    for (const RemoteVideoParamItem& item : param.lsVideoParam)
    {
        // XML names are case-sensitive: this tag is "paramitem", while the camera report uses
        // "ParamItem". Merging the two spellings would change one of the messages.
        XMLElement* element = cmd.doc.NewElement("paramitem");
        msg->InsertEndChild(element);
        // The video device name is cut to kRelayNameChars, whereas its inputs and the audio
        // devices use kRelayDeviceChars.
        XmlMsg_AddValWString(element, "CapDevice", CutWide(item.szCapDevice, kRelayNameChars).c_str());
        XMLElement* inputs = cmd.doc.NewElement("VideoInputList");
        // The list element is attached before the loop, so a device without inputs still sends an
        // empty VideoInputList.
        element->InsertEndChild(inputs);
        for (const std::wstring& input : item.lsInput)
            XmlMsg_AddValWString(inputs, "Input", CutWide(input, kRelayDeviceChars).c_str());
        WriteVideoParamValues(element, item.param);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteSetVideoParam(uint32_t src, uint32_t dst, const VideoParam& param, uint8_t enableQos)
{
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6705);
    WriteVideoParamValues(msg, param);
    XmlMsg_AddValInt(msg, "EnableQos", int32_t{enableQos});
    Send(cmd);
}

void CConfMsgProcessor::WriteSetVVDev(uint32_t src, uint32_t dst, int32_t vvDev)
{
    Cmd cmd(kRelayCmd);
    XmlMsg_AddValInt(Relay(cmd, src, dst, 6707), "VVDev", vvDev);
    Send(cmd);
}

void CConfMsgProcessor::WriteCameraParamReq(uint32_t src, uint32_t dst)
{
    Cmd cmd(kRelayCmd);
    Relay(cmd, src, dst, 6708);
    Send(cmd);
}

void CConfMsgProcessor::WriteCameraParamRep(uint32_t src, uint32_t dst, const std::list<RemoteCameraParam>& cameras)
{
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6709);
    // One ParamItem is written per camera, filled by the helper that WriteSetCameraParam also uses
    // for its single camera. With no cameras the answer still goes out, without items.
    for (const RemoteCameraParam& camera : cameras)
    {
        XMLElement* item = cmd.doc.NewElement("ParamItem");
        msg->InsertEndChild(item);
        WriteCameraParamValues(item, camera);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteSetCameraParam(uint32_t src, uint32_t dst, const RemoteCameraParam& camera)
{
    Cmd cmd(kRelayCmd);
    WriteCameraParamValues(Relay(cmd, src, dst, 6710), camera);
    Send(cmd);
}

void CConfMsgProcessor::WriteStartQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall,
                                                uint32_t duration)
{
    Cmd cmd(kRelayCmd);
    // RelayToList addresses the one command to the whole list, so there is a single Send however
    // many users are called. The GUID written next is repeated by the stop (6722) and the
    // acknowledgement (6723), which ties the three messages together.
    XMLElement* msg = RelayToList(cmd, src, dst, 6721);
    XmlMsg_AddValGuid(msg, "GUID", &rollCall);
    XmlMsg_AddValInt(msg, "Duration", duration);
    Send(cmd);
}

void CConfMsgProcessor::WriteStopQuickRollCall(uint32_t src, const UserIdList& dst, const GUID& rollCall)
{
    Cmd cmd(kRelayCmd);
    XmlMsg_AddValGuid(RelayToList(cmd, src, dst, 6722), "GUID", &rollCall);
    Send(cmd);
}

void CConfMsgProcessor::WriteAckQuickRollCall(uint32_t src, uint32_t dst, const GUID& rollCall)
{
    // Unlike start and stop, the acknowledgement goes to a single user, so it uses Relay and not
    // RelayToList.
    Cmd cmd(kRelayCmd);
    XmlMsg_AddValGuid(Relay(cmd, src, dst, 6723), "GUID", &rollCall);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoPollPreNotify(uint32_t src, uint32_t userID, uint8_t mediaID, uint32_t remainTime)
{
    Cmd cmd(kRelayCmd);
    // The destination is passed as 0, not as the polled user. That user is named in the UserID
    // field instead, separate from the sender in src.
    XMLElement* msg = Relay(cmd, src, 0, 6738);
    XmlMsg_AddValInt(msg, "UserID", userID);
    XmlMsg_AddValInt(msg, "MediaID", int32_t{mediaID});
    XmlMsg_AddValInt(msg, "RemainTime", remainTime);
    Send(cmd);
}

// Writes a vote into an element the caller has already addressed; it neither creates nor sends a
// command. WriteStartVote passes withCounts as false to publish the questions, and
// WriteBrdVoteResult passes true to add the totals and the count per option.
void CConfMsgProcessor::AddVote(XMLElement* msg, const CVoteInfo& vote, bool withCounts)
{
    XmlMsg_AddValInt(msg, "ID", vote.dwVoteID);
    XmlMsg_AddValInt(msg, "Creator", vote.dwCreateUserID);
    AddCutString(msg, "Name", vote.strName.c_str(), kMaxVoteTextBytes);
    AddCutString(msg, "Desc", vote.strDesc.c_str(), kMaxVoteTextBytes);
    XmlMsg_AddValInt(msg, "Dura", vote.dwDurationMinute);
    // The broadcast of results always names the vote anonymous.
    XmlMsg_AddValInt(msg, "Remem", withCounts ? 0 : int32_t{vote.bRememNameVote});
    if (withCounts)
    {
        XmlMsg_AddValInt(msg, "UserCount", vote.dwAllUserCount);
        XmlMsg_AddValInt(msg, "Voted", vote.dwVotedUserCount);
        XmlMsg_AddValInt(msg, "Giveup", vote.dwGiveupUserCount);
    }
    for (const VoteItem& item : vote.vecVoteItem)
    {
        // No Cmd is passed in, so the document is reached through msg. tinyxml2 links a node only
        // into the document that created it.
        XMLElement* element = msg->GetDocument()->NewElement("Item");
        msg->InsertEndChild(element);
        XmlMsg_AddValInt(element, "Type", item.nType);
        AddCutString(element, "Cont", item.strContent.c_str(), kMaxVoteTextBytes);
        // Item and Opt carry no number of their own, so their position is conveyed only by the
        // order of writing. Keep both loops in list order.
        for (const VoteOption& option : item.lsOption)
        {
            XMLElement* opt = msg->GetDocument()->NewElement("Opt");
            element->InsertEndChild(opt);
            AddCutString(opt, "Text", option.strText.c_str(), kMaxVoteTextBytes);
            if (withCounts)
                XmlMsg_AddValInt(opt, "Count", option.nVotedCount);
        }
    }
}

void CConfMsgProcessor::WriteStartVote(uint32_t src, const UserIdList& dst, const CVoteInfo& vote)
{
    Cmd cmd(kRelayCmd);
    AddVote(RelayToList(cmd, src, dst, 6739), vote, false);
    Send(cmd);
}

void CConfMsgProcessor::WriteStopVote(uint32_t src, uint32_t voteID)
{
    Cmd cmd(kRelayCmd);
    // Stop (6740) and close (6741) have the same shape, the vote ID with destination 0, and differ
    // only in the number.
    XmlMsg_AddValInt(Relay(cmd, src, 0, 6740), "ID", voteID);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseVote(uint32_t src, uint32_t voteID)
{
    Cmd cmd(kRelayCmd);
    XmlMsg_AddValInt(Relay(cmd, src, 0, 6741), "ID", voteID);
    Send(cmd);
}

void CConfMsgProcessor::WriteBrdVoteResult(uint32_t src, const UserIdList& dst, const CVoteInfo& vote)
{
    Cmd cmd(kRelayCmd);
    AddVote(RelayToList(cmd, src, dst, 6742), vote, true);
    Send(cmd);
}

void CConfMsgProcessor::WriteVoteResult(uint32_t src, uint32_t dst, uint32_t voteID, uint8_t giveUp,
                                        const VoteSelectionMap& selections)
{
    Cmd cmd(kRelayCmd);
    XMLElement* msg = Relay(cmd, src, dst, 6743);
    XmlMsg_AddValInt(msg, "ID", voteID);
    XmlMsg_AddValInt(msg, "Giveup", int32_t{giveUp});
    // A voter who gives up sends no choices, even if selections is filled. With giveUp 0 and item
    // 2 mapped to 1 and 3, the message gets one Ret holding Item 2, Sel 1 and Sel 3. An item with
    // nothing chosen still gets a Ret, without Sel.
    if (giveUp == 0)
    {
        for (const auto& [item, chosen] : selections)
        {
            XMLElement* ret = cmd.doc.NewElement("Ret");
            msg->InsertEndChild(ret);
            XmlMsg_AddValInt(ret, "Item", item);
            for (int32_t sel : chosen)
                XmlMsg_AddValInt(ret, "Sel", sel);
        }
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteClientWaterMark(uint32_t src)
{
    Cmd cmd(kRelayCmd);
    Relay(cmd, src, 0, 6748);
    Send(cmd);
}

void CConfMsgProcessor::WriteClientWaterMarkRet(uint32_t src, uint32_t dst)
{
    Cmd cmd(kRelayCmd);
    // The answering user's ID is repeated in the body as UserID, in addition to being the relay's
    // source.
    XmlMsg_AddValInt(Relay(cmd, src, dst, 6749), "UserID", src);
    Send(cmd);
}
