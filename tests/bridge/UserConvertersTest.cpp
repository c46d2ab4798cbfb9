/*
 * Converts participant records into shared objects and back, checking which fields cross, which
 * stay behind and who holds the video channel manager. Generated records take the full round trip;
 * the other tests set up one edge case each, such as wide ids, empty and null nicknames, missing
 * sub-objects or null arguments. Helpers such as UserFields bring both forms to values that
 * compare directly. The conversions write into a target that already exists, so what it held
 * before matters as much as the source.
 */
#include "bridge/converters/UserConverters.h"

#include "RecordFields.h"
#include "RecordGenerator.h"

#include <gtest/gtest.h>

namespace {

TEST(UserConverters, GeneratedParticipantsRoundTripThroughObjects)
{
    RecordGenerator generate(31);
    for (int i = 0; i < 50; ++i)
    {
        const RoomUserInfo user = generate.User();
        auto object = std::make_shared<RoomUserInfoObj>();
        ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, object));
        EXPECT_EQ(UserFields(*object), UserFields(user));
        EXPECT_EQ(AudioFields(*object->audioChannel), AudioFields(user.audioChannel));
        EXPECT_EQ(object->vclMgr->getCurVirtualDev(), user.vclMgr.m_nCurVirtualDev);
        // The map is optional and is dereferenced on the next line, so the test has to stop here
        // if there is none.
        ASSERT_TRUE(object->vclMgr->getChannelMap().has_value());
        EXPECT_EQ(ChannelMapFields(*object->vclMgr->getChannelMap()), ChannelMapFields(*user.vclMgr.GetChannelMap()));

        // A fresh record as the target: the source's own values cannot hide a field that the way
        // back fails to carry.
        RoomUserInfo back;
        ASSERT_TRUE(OCTOCPP_RoomUserInfo(object, &back));
        EXPECT_EQ(UserFields(back), UserFields(user));
        EXPECT_EQ(AudioFields(back.audioChannel), AudioFields(user.audioChannel));
        EXPECT_EQ(back.vclMgr.m_nCurVirtualDev, user.vclMgr.m_nCurVirtualDev);
        EXPECT_EQ(ChannelMapFields(*back.vclMgr.GetChannelMap()), ChannelMapFields(*user.vclMgr.GetChannelMap()));
    }
}

// Ids are wider in the object than in the record. 0x80000000 must arrive as 2147483648; widened
// through a signed type it would become 0xFFFFFFFF80000000.
TEST(UserConverters, NumbersWidenWithoutSignAndNarrowToTheirLowBits)
{
    RoomUserInfo user;
    user.dwUserID = 4294967295u;
    user.dwPrivateTalkDstUserID = 0x80000000u;
    auto object = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, object));
    EXPECT_EQ(object->dwUserID, 4294967295u);
    EXPECT_EQ(object->dwPrivateTalkDstUserID, 0x80000000u);

    // 2^32 has just bit 32 set, so its low 32 bits are 0. The conversion still answers true, so
    // the caller gets no hint that the id was cut.
    object->dwUserID = 4294967296u;
    RoomUserInfo back;
    ASSERT_TRUE(OCTOCPP_RoomUserInfo(object, &back));
    EXPECT_EQ(back.dwUserID, 0u);
}

// The two directions treat an empty name differently. Into the object, an empty name never
// overwrites, so a reused object keeps "Ann". Into the record, an empty name clears "Bob", and
// only a null one keeps it.
TEST(UserConverters, NickNameKeepsOrClearsAsItsSourceSays)
{
    RoomUserInfo user;
    user.strNickName = "";
    auto fresh = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, fresh));
    EXPECT_TRUE(fresh->strNickName.isEmpty());
    EXPECT_FALSE(fresh->strNickName.isNull());

    auto named = std::make_shared<RoomUserInfoObj>();
    named->strNickName = "Ann";
    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, named));
    EXPECT_EQ(named->strNickName, "Ann");

    RoomUserInfo target;
    target.strNickName = "Bob";
    ASSERT_TRUE(OCTOCPP_RoomUserInfo(fresh, &target));
    EXPECT_EQ(target.strNickName, "");

    target.strNickName = "Bob";
    fresh->strNickName = QString();
    ASSERT_TRUE(OCTOCPP_RoomUserInfo(fresh, &target));
    EXPECT_EQ(target.strNickName, "Bob");
}

// Code that needs these two values must take them from the record: the object shows its default 0
// for both, and its own 7 and 99 are dropped on the way back, where the record's 42 and 77 stay.
TEST(UserConverters, BuyServerAndAudioSourceIdAreCarriedNeitherWay)
{
    RoomUserInfo user;
    user.dwBuyServer = 42;
    user.audioChannel.dwSourceID = 77;
    auto object = std::make_shared<RoomUserInfoObj>();
    CPPTOOC_RoomUserInfo(user, object);
    EXPECT_EQ(object->dwBuyServer, 0u);
    EXPECT_EQ(object->audioChannel->dwSourceID, 0u);

    object->dwBuyServer = 7;
    object->audioChannel->dwSourceID = 99;
    OCTOCPP_RoomUserInfo(object, &user);
    EXPECT_EQ(user.dwBuyServer, 42u);
    EXPECT_EQ(user.audioChannel.dwSourceID, 77u);
}

// The object's adaptor works on a copy of the record's manager, so clearing its channels reaches
// neither the record nor another object made from it.
TEST(UserConverters, EachConversionGivesTheObjectAManagerOfItsOwn)
{
    RecordGenerator generate(32);
    RoomUserInfo user = generate.User();
    // Makes sure there is a channel to lose; with none, clear() below would leave equal counts
    // even for a shared manager.
    user.vclMgr.AddChannel(generate.Channel(1));
    auto object = std::make_shared<RoomUserInfoObj>();

    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, object));
    CVideoChannelManager* first = object->vclMgr->videoChannelManager();
    auto second = std::make_shared<RoomUserInfoObj>();
    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, second));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second->vclMgr->videoChannelManager());
    EXPECT_NE(first, &user.vclMgr);

    const uint32_t channels = user.vclMgr.GetChannelCount();
    object->vclMgr->clear();
    // One more than the record's value, whatever was generated: a shared manager would make the
    // two equal again and fail the last check of this block.
    object->vclMgr->setCurVirtualDev(user.vclMgr.m_nCurVirtualDev + 1);
    EXPECT_EQ(user.vclMgr.GetChannelCount(), channels);
    EXPECT_EQ(second->vclMgr->getChannelCount(), channels);
    EXPECT_NE(object->vclMgr->getCurVirtualDev(), user.vclMgr.m_nCurVirtualDev);

    // Converted again, the object's adaptor frees the copy it held (LeakSanitizer would report
    // it otherwise) and takes a new one.
    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, object));
    // clear() emptied the earlier copy, so this count has to come from a new copy of the record's
    // manager.
    EXPECT_EQ(object->vclMgr->getChannelCount(), channels);
}

// A new object's channel adaptor holds no manager yet. The way back takes that as nothing to
// write, not as an empty set of channels, while plain fields such as the id are still written.
TEST(UserConverters, ObjectWithoutChannelManagerLeavesTheRecordChannels)
{
    RecordGenerator generate(33);
    RoomUserInfo record = generate.User();
    record.vclMgr.AddChannel(generate.Channel(9));
    record.vclMgr.m_nCurVirtualDev = 4;
    // Taken before the call, because the record is the target and would otherwise be compared with
    // itself.
    const auto channels = ChannelMapFields(*record.vclMgr.GetChannelMap());
    auto object = std::make_shared<RoomUserInfoObj>();
    object->dwUserID = 5;

    ASSERT_TRUE(OCTOCPP_RoomUserInfo(object, &record));

    EXPECT_EQ(record.dwUserID, 5u);
    EXPECT_EQ(record.vclMgr.m_nCurVirtualDev, 4);
    EXPECT_EQ(ChannelMapFields(*record.vclMgr.GetChannelMap()), channels);
}

TEST(UserConverters, MissingSubObjectsAreSkipped)
{
    RecordGenerator generate(34);
    const RoomUserInfo user = generate.User();
    auto object = std::make_shared<RoomUserInfoObj>();
    // Here the members themselves are null, not just the manager inside. The conversion skips them
    // and still answers true for the remaining fields.
    object->vclMgr = nullptr;
    object->audioChannel = nullptr;
    ASSERT_TRUE(CPPTOOC_RoomUserInfo(user, object));
    EXPECT_EQ(UserFields(*object), UserFields(user));

    RoomUserInfo back = user;
    // If the first conversion had created an audio channel, the user's own channel name would
    // replace this marker.
    back.audioChannel.strName = "kept";
    ASSERT_TRUE(OCTOCPP_RoomUserInfo(object, &back));
    EXPECT_EQ(back.audioChannel.strName, "kept");
}

// The record is the target of the call with the null object and keeps its text, so the refusal has
// to come before the writing.
TEST(UserConverters, NullArgumentsAnswerFalseAndChangeNothing)
{
    RoomUserInfo user;
    user.strUserName = "kept";
    EXPECT_FALSE(CPPTOOC_RoomUserInfo(user, nullptr));
    EXPECT_FALSE(OCTOCPP_RoomUserInfo(nullptr, &user));
    EXPECT_FALSE(OCTOCPP_RoomUserInfo(std::make_shared<RoomUserInfoObj>(), nullptr));
    EXPECT_FALSE(CPPTOOC_RoomUserInfoVector({user}, nullptr));
    EXPECT_EQ(user.strUserName, "kept");
}

TEST(UserConverters, UserListReplacesTheArray)
{
    RecordGenerator generate(35);
    const std::vector<RoomUserInfo> users{generate.User(), generate.User(), generate.User()};
    QList<std::shared_ptr<RoomUserInfoObj>> objects;
    // Five old objects against three records, so the array has to shrink as well as be refilled.
    for (int i = 0; i < 5; ++i)
        objects.append(std::make_shared<RoomUserInfoObj>());

    ASSERT_TRUE(CPPTOOC_RoomUserInfoVector(users, &objects));

    ASSERT_EQ(objects.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(UserFields(*objects[i]), UserFields(users[static_cast<size_t>(i)]));
    // With a shared adaptor, clearing one participant's channels would clear the other's too.
    EXPECT_NE(objects[0]->vclMgr, objects[1]->vclMgr);
}

} // namespace
