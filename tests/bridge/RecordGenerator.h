// Core records with every field set from a seeded generator: numbers over their whole range and
// texts drawn from ASCII, CJK, emoji and empty ones, so that round trips through value objects
// show a field that is dropped, narrowed or mis-decoded.
#pragma once

#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/RoomUserInfo.h"

#include <cstdint>
#include <random>
#include <string>

// One engine feeds every draw, so a record depends on the seed and on all draws made before it.
// Adding, dropping or moving a draw changes the values that follow for the same seed, so tests
// should compare against the generated record and not against fixed values.
class RecordGenerator
{
public:
    // The standard fixes the output of std::mt19937, so a seed gives the same sequence of numbers
    // with any standard library and a failing test can be run again.
    explicit RecordGenerator(uint32_t seed) : m_random(seed) {}

    // One draw yields 32 bits. A narrower T keeps the low bits, so 0x12345678 becomes 0x78 as
    // uint8_t, and int32_t turns the upper half of the range negative. A 64-bit T gets no more
    // than 32 bits, its upper half staying zero.
    template <class T>
    T Number()
    {
        return static_cast<T>(m_random());
    }

    // UTF-8 texts; empty ones among them.
    std::string Text()
    {
        // Two of the six entries are empty, so about one draw in three gives an empty text.
        static const char* const kTexts[] = {
            "",
            "Conference room 1",
            "\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4",                 // CJK
            "\xf0\x9f\x98\x80 smile \xf0\x9f\x8e\xa5",              // emoji (outside the BMP)
            "mixed \xe4\xb8\xad\xe6\x96\x87 and \xf0\x9f\x91\x8b",
            "",
        };
        return kTexts[m_random() % std::size(kTexts)];
    }

    // Like Text, but never empty: a text that an empty one cannot be told from.
    std::string NonEmptyText()
    {
        std::string text;
        // The text starts empty, so at least one draw is made, and drawing goes on until a filled
        // entry comes up.
        while (text.empty())
            text = Text();
        // The number makes repeats rarer: "Conference room 1" with a draw of 4217 becomes
        // "Conference room 1217".
        return text + std::to_string(m_random() % 1000);
    }

    // The id comes from the caller, who can thus keep ids distinct. User passes random ones, so
    // two channels of one user may carry the same id.
    VideoChannel Channel(uint8_t id)
    {
        VideoChannel channel;
        channel.nCapDevIndex = Number<int32_t>();
        channel.nOperation = Number<int32_t>();
        channel.bID = id;
        channel.bState = Number<uint8_t>();
        channel.bHasVideo = Number<uint8_t>();
        channel.bRecvVideo = Number<uint8_t>();
        channel.strName = Text();
        return channel;
    }

    AudioChannel Audio()
    {
        AudioChannel channel;
        channel.nCapDevIndex = Number<int32_t>();
        channel.nOperation = Number<int32_t>();
        channel.bID = Number<uint8_t>();
        channel.bState = Number<uint8_t>();
        channel.bHasAudio = Number<uint8_t>();
        channel.strName = Text();
        return channel;
    }

    RoomInfo Room()
    {
        RoomInfo room;
        room.dwRoomID = Number<uint32_t>();
        room.wRoomAppID = Number<uint16_t>();
        room.dwRoomUserID = Number<uint32_t>();
        room.dwCompanyID = Number<uint32_t>();
        room.dwMaxUserCount = Number<uint32_t>();
        room.dwCurUserCount = Number<uint32_t>();
        room.strRoomName = Text();
        room.nVerifyMode = Number<int32_t>();
        room.bIsTopNode = Number<uint8_t>();
        // Taking the remainder by 4 gives 0 to 3 services, so rooms without a service occur too.
        for (int i = Number<uint8_t>() % 4; i > 0; --i)
            room.lsService.push_back({Text(), Text()});
        room.strRoomNodeID = Text();
        room.strRoomSrvNodeID = Text();
        room.strToken = Text();
        room.bRoomMode = Number<uint8_t>();
        room.bRoomLock = Number<uint8_t>();
        room.bEnableRecord = Number<uint8_t>();
        room.bEnableChat = Number<uint8_t>();
        room.bEnableP2PChat = Number<uint8_t>();
        room.bEnablePubChat = Number<uint8_t>();
        room.bEnableSendFile = Number<uint8_t>();
        room.bEnableSaveWB = Number<uint8_t>();
        room.bReservePresenterVideo = Number<uint8_t>();
        room.bWaterMarkState = Number<uint8_t>();
        room.bUserSrvAVSetting = Number<uint8_t>();
        room.bUserRight = Number<uint8_t>();
        // Two draws are joined because one fills just 32 bits. The low half has to be unsigned: a
        // negative int32_t would be sign-extended and set all bits of the high half.
        room.tStartTime = Number<int64_t>() << 32 | Number<uint32_t>();
        return room;
    }

    RoomUserInfo User()
    {
        RoomUserInfo user;
        user.dwUserID = Number<uint32_t>();
        user.nSeatList = Number<int32_t>();
        user.dwPrivateTalkDstUserID = Number<uint32_t>();
        user.TerminalType = Number<int32_t>();
        user.bUserState = Number<uint8_t>();
        user.bUserType = Number<uint8_t>();
        user.bUserRight = Number<uint8_t>();
        user.bUserLevel = Number<uint8_t>();
        user.bSex = Number<uint8_t>();
        user.bCallRight = Number<uint8_t>();
        user.bDataState = Number<uint8_t>();
        user.bVNCState = Number<uint8_t>();
        user.bVNCAudioID = Number<uint8_t>();
        user.bPrivateTalkState = Number<uint8_t>();
        user.bAudioShareID = Number<uint8_t>();
        user.bVideoShareID = Number<uint8_t>();
        user.bMediaShareState = Number<uint8_t>();
        user.bAudioOutMute = Number<uint8_t>();
        user.bGroupState = Number<uint8_t>();
        user.bEnableChat = Number<uint8_t>();
        user.bWBMarkState = Number<uint8_t>();
        user.bEnableWaterMark = Number<uint8_t>();
        user.vclMgr.m_nCurVirtualDev = Number<int32_t>();
        // The ids are drawn apart from the current device number above, so that number need not
        // match a channel.
        for (int i = Number<uint8_t>() % 4; i > 0; --i)
            user.vclMgr.AddChannel(Channel(Number<uint8_t>()));
        user.audioChannel = Audio();
        user.strUserIP = Text();
        user.strDeptID = Text();
        user.strNodeID = Text();
        user.strUserName = Text();
        user.strNickName = Text();
        user.strTel = Text();
        user.strMobile = Text();
        user.strEMail = Text();
        return user;
    }

private:
    std::mt19937 m_random;
};
