/*
 * Converts participants between record and object. The flat fields go through one shared list,
 * called with ToObject or ToRecord to set the direction, and the video and audio channels are then
 * handed to their own converters. Those two results are not examined, so true means that both ends
 * existed, not that the channels were carried over. The vector form applies the single-record
 * converter to its elements.
 */
#include "bridge/converters/UserConverters.h"

#include "bridge/converters/ChannelConverters.h"
#include "bridge/converters/FieldCopy.h"

namespace {

// The numbers and texts both directions carry, in record order; the buy-server value is not
// among them, and the channels have converters of their own.
template <class Record, class Object, class Copy>
void CopyRoomUserFields(Record& record, Object& object, Copy copy)
{
    copy(record.dwUserID, object.dwUserID);
    copy(record.nSeatList, object.nSeatList);
    copy(record.dwPrivateTalkDstUserID, object.dwPrivateTalkDstUserID);
    copy(record.TerminalType, object.TerminalType);
    copy(record.bUserState, object.bUserState);
    copy(record.bUserType, object.bUserType);
    copy(record.bUserRight, object.bUserRight);
    copy(record.bUserLevel, object.bUserLevel);
    copy(record.bSex, object.bSex);
    copy(record.bCallRight, object.bCallRight);
    copy(record.bDataState, object.bDataState);
    copy(record.bVNCState, object.bVNCState);
    copy(record.bVNCAudioID, object.bVNCAudioID);
    copy(record.bPrivateTalkState, object.bPrivateTalkState);
    copy(record.bAudioShareID, object.bAudioShareID);
    copy(record.bVideoShareID, object.bVideoShareID);
    copy(record.bMediaShareState, object.bMediaShareState);
    copy(record.bAudioOutMute, object.bAudioOutMute);
    copy(record.bGroupState, object.bGroupState);
    copy(record.bEnableChat, object.bEnableChat);
    copy(record.bWBMarkState, object.bWBMarkState);
    copy(record.bEnableWaterMark, object.bEnableWaterMark);
    copy(record.strUserIP, object.strUserIP);
    copy(record.strDeptID, object.strDeptID);
    copy(record.strNodeID, object.strNodeID);
    copy(record.strUserName, object.strUserName);
    copy(record.strNickName, object.strNickName);
    copy(record.strTel, object.strTel);
    copy(record.strMobile, object.strMobile);
    copy(record.strEMail, object.strEMail);
}

} // namespace

bool CPPTOOC_RoomUserInfo(const RoomUserInfo& source, const std::shared_ptr<RoomUserInfoObj>& target)
{
    if (!target)
        return false;
    // The record is the first argument in both directions, so the source comes first here and the
    // target comes first in OCTOCPP_RoomUserInfo.
    CopyRoomUserFields(source, *target, ToObject{});
    // The object's own channel holders are handed over to be filled; this function assigns neither
    // of them itself.
    CPPTOOC_VideoChannelManager(source.vclMgr, target->vclMgr);
    CPPTOOC_AudioChannel(source.audioChannel, target->audioChannel);
    return true;
}

bool OCTOCPP_RoomUserInfo(const std::shared_ptr<RoomUserInfoObj>& source, RoomUserInfo* target)
{
    if (!source || !target)
        return false;
    CopyRoomUserFields(*target, *source, ToRecord{});
    // An object never filled from the core holds no manager: the record's channels then stay.
    OCTOCPP_VideoChannelManager(source->vclMgr, &target->vclMgr);
    // Runs whether or not the manager above was converted, so the audio channel can change while
    // the video channels stay.
    OCTOCPP_AudioChannel(source->audioChannel, &target->audioChannel);
    return true;
}

bool CPPTOOC_RoomUserInfoVector(const std::vector<RoomUserInfo>& source,
                                QList<std::shared_ptr<RoomUserInfoObj>>* target)
{
    // Passing the converter itself keeps list elements and single participants on the same rules,
    // channels included.
    return FillObjectList(source, target, CPPTOOC_RoomUserInfo);
}
