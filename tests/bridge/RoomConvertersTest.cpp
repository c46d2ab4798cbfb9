/*
 * Checks the conversions between core room records and their value objects. CPPTOOC_ functions
 * fill an object from a record and OCTOCPP_ functions go the other way; both write into a target
 * the caller supplies and answer with a bool. What the target held before matters: numbers are
 * overwritten, services are appended, group members are merged, and a room list is replaced.
 * Generated records look for lost fields, while hand-made ones pin down narrowing, kept texts and
 * null arguments.
 */
#include "bridge/converters/RoomConverters.h"

#include "RecordFields.h"
#include "RecordGenerator.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<RoomServiceInfoObj> Service(const char* address)
{
    auto service = std::make_shared<RoomServiceInfoObj>();
    service->strSrvAddr = address;
    return service;
}

// The id parameter is 64 bits wide while the record's id has 32, so a test can pass an id that
// does not fit.
std::shared_ptr<GroupRoomUserObj> Member(quint64 userID, quint8 right)
{
    auto member = std::make_shared<GroupRoomUserObj>();
    member->dwUserID = userID;
    member->bUserRight = right;
    return member;
}

TEST(RoomConverters, GeneratedRoomsRoundTripThroughObjects)
{
    RecordGenerator generate(21);
    for (int i = 0; i < 50; ++i)
    {
        const RoomInfo room = generate.Room();
        auto object = std::make_shared<RoomInfoObj>();
        ASSERT_TRUE(CPPTOOC_RoomInfo(room, object));
        // The object is checked before the way back, as a mistake made alike in both directions
        // would cancel out in the round trip.
        EXPECT_EQ(RoomFields(*object), RoomFields(room));

        RoomInfo back;
        ASSERT_TRUE(OCTOCPP_RoomInfo(object, &back));
        EXPECT_EQ(RoomFields(back), RoomFields(room));
        // The switches without a property keep the record's own values.
        const RoomInfo defaults;
        EXPECT_EQ(back.bH323VideoMode, defaults.bH323VideoMode);
        EXPECT_EQ(back.bEnableChatMsgCheck, defaults.bEnableChatMsgCheck);
        EXPECT_EQ(back.bEnableVoiceMotivation, defaults.bEnableVoiceMotivation);
    }
}

TEST(RoomConverters, NumbersWidenWithoutSignAndNarrowToTheirLowBits)
{
    RoomInfo room;
    room.dwRoomID = 4294967295u;
    room.bIsTopNode = 0xFF;
    room.bRoomLock = 0xFF;
    room.bWaterMarkState = 0x80;
    auto object = std::make_shared<RoomInfoObj>();
    ASSERT_TRUE(CPPTOOC_RoomInfo(room, object));
    EXPECT_EQ(object->dwRoomID, 4294967295u);
    // This property is signed, so the byte 0xFF reads as -1, and 0x80 in bWaterMarkState reads as
    // -128. bRoomLock is unsigned and stays 255.
    EXPECT_EQ(object->bIsTopNode, -1);
    EXPECT_EQ(object->bRoomLock, 255);
    EXPECT_EQ(object->bWaterMarkState, -128);

    // This is 2^32, whose low 32 bits are all zero, so the record gets 0 without any error. With
    // 17 added, 17 is left, and -1 narrows to the byte 0xFF.
    object->dwRoomID = 4294967296u;
    object->dwCurUserCount = 4294967296u + 17;
    object->bIsTopNode = -1;
    RoomInfo back;
    ASSERT_TRUE(OCTOCPP_RoomInfo(object, &back));
    EXPECT_EQ(back.dwRoomID, 0u);
    EXPECT_EQ(back.dwCurUserCount, 17u);
    EXPECT_EQ(back.bIsTopNode, 0xFF);
}

TEST(RoomConverters, ServicesAreAppendedInBothDirections)
{
    RoomInfo room;
    room.lsService = {{"a:1", "first"}, {"b:2", "second"}};
    auto object = std::make_shared<RoomInfoObj>();
    // An entry already in the target shows that the conversion does not clear the list first.
    object->lsService.append(Service("held"));

    ASSERT_TRUE(CPPTOOC_RoomInfo(room, object));
    ASSERT_EQ(object->lsService.size(), 3);
    EXPECT_EQ(object->lsService[0]->strSrvAddr, "held");
    EXPECT_EQ(object->lsService[2]->strSrvName, "second");

    // A second run adds the same two services again: 1 held + 2 + 2 = 5. A caller that reuses an
    // object has to empty the list itself.
    ASSERT_TRUE(CPPTOOC_RoomInfo(room, object));
    EXPECT_EQ(object->lsService.size(), 5);

    // The null entry is skipped, not turned into a blank service: one kept entry plus five
    // converted ones give 6, where a blank one would give 7.
    object->lsService.append(nullptr);
    RoomInfo back;
    back.lsService = {{"kept", ""}};
    ASSERT_TRUE(OCTOCPP_RoomInfo(object, &back));
    ASSERT_EQ(back.lsService.size(), 6u);
    EXPECT_EQ(back.lsService.front().strSrvAddr, "kept");
    EXPECT_EQ(back.lsService.back().strSrvName, "second");
}

TEST(RoomConverters, RoomWithoutServicesGivesNone)
{
    auto object = std::make_shared<RoomInfoObj>();
    ASSERT_TRUE(CPPTOOC_RoomInfo(RoomInfo{}, object));
    EXPECT_TRUE(object->lsService.isEmpty());
}

TEST(RoomConverters, TextsKeepOrClearAsTheirSourceSays)
{
    RoomInfo room;
    // An empty text and one that is not valid UTF-8 both leave the object's text alone, so
    // emptying a record's name does not clear it in a reused object.
    room.strRoomName = "";
    room.strToken = "\xff"; // not UTF-8
    auto object = std::make_shared<RoomInfoObj>();
    object->strRoomName = "kept name";
    object->strToken = "kept token";
    ASSERT_TRUE(CPPTOOC_RoomInfo(room, object));
    EXPECT_EQ(object->strRoomName, "kept name");
    EXPECT_EQ(object->strToken, "kept token");

    // On the way back the two kinds of empty text differ: the one from NewText() clears the
    // record's text, while a null QString leaves it as it was.
    object->strRoomName = NewText();
    object->strToken = QString();
    RoomInfo back;
    back.strRoomName = "cleared";
    back.strToken = "kept";
    ASSERT_TRUE(OCTOCPP_RoomInfo(object, &back));
    EXPECT_EQ(back.strRoomName, "");
    EXPECT_EQ(back.strToken, "kept");
}

TEST(RoomConverters, RoomListReplacesTheArray)
{
    // Five old entries against three records: overwriting in place without trimming would leave
    // two of them behind.
    QList<std::shared_ptr<RoomInfoObj>> rooms;
    for (int i = 0; i < 5; ++i)
        rooms.append(std::make_shared<RoomInfoObj>());
    RecordGenerator generate(22);
    const std::list<RoomInfo> records{generate.Room(), generate.Room(), generate.Room()};

    ASSERT_TRUE(CPPTOOC_RoomInfoList(records, &rooms));

    // This has to stop the test on a mismatch, because the loop below advances the record iterator
    // once per room and would run past the end of a shorter list.
    ASSERT_EQ(rooms.size(), 3);
    auto record = records.begin();
    for (const auto& room : rooms)
        EXPECT_EQ(RoomFields(*room), RoomFields(*record++));
    ASSERT_TRUE(CPPTOOC_RoomInfoList({}, &rooms));
    EXPECT_TRUE(rooms.isEmpty());
}

TEST(RoomConverters, NullArgumentsAnswerFalseAndChangeNothing)
{
    RoomInfo room;
    room.strRoomName = "kept";
    GroupRoomInfo group;
    GroupRoomUser member;
    member.dwUserID = 3;
    EXPECT_FALSE(CPPTOOC_RoomInfo(room, nullptr));
    EXPECT_FALSE(OCTOCPP_RoomInfo(nullptr, &room));
    EXPECT_FALSE(OCTOCPP_RoomInfo(std::make_shared<RoomInfoObj>(), nullptr));
    EXPECT_FALSE(CPPTOOC_RoomInfoList({room}, nullptr));
    EXPECT_FALSE(OCTOCPP_GroupRoomInfo(nullptr, &group));
    EXPECT_FALSE(OCTOCPP_GroupRoomInfo(std::make_shared<GroupRoomInfoObj>(), nullptr));
    EXPECT_FALSE(OCTOCPP_GroupRoomUser(nullptr, &member));
    EXPECT_FALSE(OCTOCPP_GroupRoomUser(Member(1, 1), nullptr));
    // The non-null partners of the refused calls still hold their values, so the null check comes
    // before any write.
    EXPECT_EQ(room.strRoomName, "kept");
    EXPECT_EQ(group.dwMaxUserCount, GroupRoomInfo{}.dwMaxUserCount);
    EXPECT_EQ(member.dwUserID, 3u);
}

TEST(RoomConverters, GeneratedGroupRoomsReachTheRecordWhole)
{
    RecordGenerator generate(23);
    for (int i = 0; i < 50; ++i)
    {
        auto object = std::make_shared<GroupRoomInfoObj>();
        // Number gives 32 random bits even for quint64, so the masks in the comparison below
        // change nothing here. Values beyond 32 bits are covered by the hand-made members of the
        // next test.
        object->dwRoomID = generate.Number<quint64>();
        object->dwCreator = generate.Number<quint64>();
        object->dwLocalTime = generate.Number<quint64>();
        object->dwDuration = generate.Number<quint64>();
        object->dwMaxUserCount = generate.Number<quint64>();
        object->bEnableJoin = generate.Number<quint8>();
        object->bEnableLeave = generate.Number<quint8>();
        object->strTheme = Utf8(generate.Text());
        object->strRoomSrvNodeID = Utf8(generate.Text());
        object->strSrvAddr = Utf8(generate.Text());
        object->strToken = Utf8(generate.Text());
        // The map is optional and absent in a new object, so it must be created before the loop
        // inserts through it.
        object->mapUser.emplace();
        for (int m = generate.Number<quint8>() % 4; m > 0; --m)
            object->mapUser->insert(generate.Number<quint32>(), Member(generate.Number<quint64>(), generate.Number<quint8>()));

        GroupRoomInfo record;
        ASSERT_TRUE(OCTOCPP_GroupRoomInfo(object, &record));

        EXPECT_EQ(std::make_tuple(quint64(record.dwRoomID), quint64(record.dwCreator), quint64(record.dwLocalTime),
                                  quint64(record.dwDuration), quint64(record.dwMaxUserCount),
                                  quint8(record.bEnableJoin), quint8(record.bEnableLeave), Utf8(record.strTheme),
                                  Utf8(record.strRoomSrvNodeID), Utf8(record.strSrvAddr), Utf8(record.strToken)),
                  std::make_tuple(object->dwRoomID & 0xFFFFFFFFu, object->dwCreator & 0xFFFFFFFFu,
                                  object->dwLocalTime & 0xFFFFFFFFu, object->dwDuration & 0xFFFFFFFFu,
                                  object->dwMaxUserCount & 0xFFFFFFFFu, object->bEnableJoin, object->bEnableLeave,
                                  object->strTheme, object->strRoomSrvNodeID, object->strSrvAddr, object->strToken));
        ASSERT_EQ(record.mapUser.size(), static_cast<size_t>(object->mapUser->size()));
        for (auto it = object->mapUser->cbegin(); it != object->mapUser->cend(); ++it)
        {
            const GroupRoomUser& member = record.mapUser.at(static_cast<uint32_t>(it.key()));
            EXPECT_EQ(member.dwUserID, static_cast<uint32_t>(it.value()->dwUserID));
            EXPECT_EQ(member.bUserRight, it.value()->bUserRight);
        }
    }
}

TEST(RoomConverters, GroupMembersJoinTheRecordWithoutReplacingAny)
{
    GroupRoomInfo record;
    record.mapUser[7] = GroupRoomUser{7, 3};
    auto object = std::make_shared<GroupRoomInfoObj>();
    // Key 7 is already in the record and keeps its right of 3, 9 is added, 4294967297 (2^32 + 1)
    // narrows to key 1 and user id 1, and the null member is skipped. That leaves the keys 1, 7
    // and 9.
    object->mapUser = GroupRoomUserObjMap{
        {7, Member(7, 1)}, {9, Member(9, 2)}, {4294967297LL, Member(4294967297ULL, 2)}, {11, nullptr}};

    ASSERT_TRUE(OCTOCPP_GroupRoomInfo(object, &record));

    ASSERT_EQ(record.mapUser.size(), 3u);
    EXPECT_EQ(record.mapUser.at(7).bUserRight, 3);
    EXPECT_EQ(record.mapUser.at(9).bUserRight, 2);
    EXPECT_EQ(record.mapUser.at(1).dwUserID, 1u);
}

TEST(RoomConverters, GroupRoomWithoutMemberMapAddsNoMember)
{
    GroupRoomInfo record;
    record.mapUser[7] = GroupRoomUser{7, 3};
    auto object = std::make_shared<GroupRoomInfoObj>();
    // An absent map is no failure: the room's own numbers are still written and the record's
    // members stay.
    ASSERT_FALSE(object->mapUser.has_value());
    object->dwRoomID = 12;
    ASSERT_TRUE(OCTOCPP_GroupRoomInfo(object, &record));
    EXPECT_EQ(record.dwRoomID, 12u);
    EXPECT_EQ(record.mapUser.size(), 1u);
}

} // namespace
