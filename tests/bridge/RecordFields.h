// Every field a conversion carries, as a tuple of the value objects' types: one tuple made from
// the core record and one from the value object, so that a test compares them whole and a field
// that was dropped, narrowed or swapped with another shows in the failure message.
#pragma once

#include "bridge/objects/ChannelObjects.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/RoomUserInfo.h"

#include "QStringPrinter.h"

#include <QList>
#include <QString>

#include <tuple>
#include <utility>

// Passes the length along, so a text with a zero byte inside is not cut short there. QString's ==
// treats null and empty as equal, so these comparisons do not tell the two apart.
inline QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Tuples are compared by position, so both overloads must list the fields in the same order. The
// casts name the type expected on the object's side.
inline auto ChannelFields(const VideoChannel& c)
{
    return std::make_tuple(qint32(c.nCapDevIndex), qint32(c.nOperation), quint8(c.bID), quint8(c.bState),
                           quint8(c.bHasVideo), quint8(c.bRecvVideo), Utf8(c.strName));
}

// Has no casts, so each column takes the type the object really declares. The values are copied,
// and the tuple stays valid after the object is gone.
inline auto ChannelFields(const VideoChannelObj& c)
{
    return std::make_tuple(c.nCapDevIndex, c.nOperation, c.bID, c.bState, c.bHasVideo, c.bRecvVideo, c.strName);
}

inline auto AudioFields(const AudioChannel& c)
{
    return std::make_tuple(qint32(c.nCapDevIndex), qint32(c.nOperation), quint8(c.bID), quint8(c.bState),
                           quint8(c.bHasAudio), Utf8(c.strName));
}

inline auto AudioFields(const AudioChannelObj& c)
{
    return std::make_tuple(c.nCapDevIndex, c.nOperation, c.bID, c.bState, c.bHasAudio, c.strName);
}

inline auto RoomFields(const RoomInfo& r)
{
    // Flattened to address and name pairs in list order, so a missing, doubled or reordered
    // service makes the lists differ.
    QList<std::pair<QString, QString>> services;
    for (const RoomServiceInfo& s : r.lsService)
        services.append({Utf8(s.strSrvAddr), Utf8(s.strSrvName)});
    // Signedness matters as much as width: a byte of 255 becomes -1 in a qint8 column but stays
    // 255 in a quint8 one. With quint64, an id such as 0x100000007 keeps its upper half, and would
    // differ from a copy cut down to 7.
    return std::make_tuple(
        quint64(r.dwRoomID), quint16(r.wRoomAppID), quint64(r.dwRoomUserID), quint64(r.dwCompanyID),
        quint64(r.dwMaxUserCount), quint64(r.dwCurUserCount), Utf8(r.strRoomName), qint32(r.nVerifyMode),
        qint8(r.bIsTopNode), services, Utf8(r.strRoomNodeID), Utf8(r.strRoomSrvNodeID), Utf8(r.strToken),
        quint8(r.bRoomMode), quint8(r.bRoomLock), qint8(r.bEnableRecord), qint8(r.bEnableChat),
        qint8(r.bEnableP2PChat), qint8(r.bEnablePubChat), qint8(r.bEnableSendFile), qint8(r.bEnableSaveWB),
        qint8(r.bReservePresenterVideo), qint8(r.bWaterMarkState), quint8(r.bUserSrvAVSetting),
        quint8(r.bUserRight), qint64(r.tStartTime));
}

inline auto RoomFields(const RoomInfoObj& r)
{
    QList<std::pair<QString, QString>> services;
    // The entries are pointers, so their contents are compared, not their identity. They are
    // dereferenced unchecked, so a list with a null entry must not be passed in.
    for (const auto& s : r.lsService)
        services.append({s->strSrvAddr, s->strSrvName});
    return std::make_tuple(r.dwRoomID, r.wRoomAppID, r.dwRoomUserID, r.dwCompanyID, r.dwMaxUserCount,
                           r.dwCurUserCount, r.strRoomName, r.nVerifyMode, r.bIsTopNode, services, r.strRoomNodeID,
                           r.strRoomSrvNodeID, r.strToken, r.bRoomMode, r.bRoomLock, r.bEnableRecord, r.bEnableChat,
                           r.bEnableP2PChat, r.bEnablePubChat, r.bEnableSendFile, r.bEnableSaveWB,
                           r.bReservePresenterVideo, r.bWaterMarkState, r.bUserSrvAVSetting, r.bUserRight,
                           r.tStartTime);
}

// The participant's own numbers and texts; channels are compared on their own.
inline auto UserFields(const RoomUserInfo& u)
{
    // The eighteen columns from bUserState to bEnableWaterMark are all quint8, so the compiler
    // cannot notice two that change places. A test sees such a swap only when the fields hold
    // different values; if both are 1, it passes.
    return std::make_tuple(
        quint64(u.dwUserID), qint32(u.nSeatList), quint64(u.dwPrivateTalkDstUserID), qint32(u.TerminalType),
        quint8(u.bUserState), quint8(u.bUserType), quint8(u.bUserRight), quint8(u.bUserLevel), quint8(u.bSex),
        quint8(u.bCallRight), quint8(u.bDataState), quint8(u.bVNCState), quint8(u.bVNCAudioID),
        quint8(u.bPrivateTalkState), quint8(u.bAudioShareID), quint8(u.bVideoShareID), quint8(u.bMediaShareState),
        quint8(u.bAudioOutMute), quint8(u.bGroupState), quint8(u.bEnableChat), quint8(u.bWBMarkState),
        quint8(u.bEnableWaterMark), Utf8(u.strUserIP), Utf8(u.strDeptID), Utf8(u.strNodeID), Utf8(u.strUserName),
        Utf8(u.strNickName), Utf8(u.strTel), Utf8(u.strMobile), Utf8(u.strEMail));
}

inline auto UserFields(const RoomUserInfoObj& u)
{
    // A field added here needs its partner at the same position in the overload above. Tuples of
    // different lengths do not compile when compared, but a wrong order does.
    return std::make_tuple(u.dwUserID, u.nSeatList, u.dwPrivateTalkDstUserID, u.TerminalType, u.bUserState,
                           u.bUserType, u.bUserRight, u.bUserLevel, u.bSex, u.bCallRight, u.bDataState, u.bVNCState,
                           u.bVNCAudioID, u.bPrivateTalkState, u.bAudioShareID, u.bVideoShareID, u.bMediaShareState,
                           u.bAudioOutMute, u.bGroupState, u.bEnableChat, u.bWBMarkState, u.bEnableWaterMark,
                           u.strUserIP, u.strDeptID, u.strNodeID, u.strUserName, u.strNickName, u.strTel,
                           u.strMobile, u.strEMail);
}

// A channel map as (key, fields) pairs in key order, from either side.
inline auto ChannelMapFields(const VideoChannelMap& map)
{
    // decltype only asks for the row's type, and no channel is made. Both overloads use this same
    // row type, so their results can be compared directly.
    QList<std::pair<qint64, decltype(ChannelFields(VideoChannel{}))>> out;
    for (const auto& [key, channel] : map)
        out.append({key, ChannelFields(channel)});
    return out;
}

inline auto ChannelMapFields(const VideoChannelObjMap& map)
{
    QList<std::pair<qint64, decltype(ChannelFields(VideoChannel{}))>> out;
    // Uses explicit iterators because a range-for over a Qt map yields the values without their
    // keys. Each value is dereferenced unchecked, so the map must hold no null channel.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.append({it.key(), ChannelFields(*it.value())});
    return out;
}
