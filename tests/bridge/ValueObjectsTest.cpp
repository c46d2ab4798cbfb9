/*
 * Checks the state in which the bridge's value objects start out, before any conversion has filled
 * them. The copy rules are settled at compile time and stop the build when broken; the tests then
 * create objects with std::make_shared and look at their untouched texts and sub-objects.
 */
#include "bridge/objects/DeptNodeInfoObj.h"
#include "bridge/objects/GroupRoomInfoObj.h"
#include "bridge/objects/RoomInfoObj.h"
#include "bridge/objects/RoomUserInfoObj.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Value objects are shared, never copied: a copy would split what windows and converters
// expect to be one object.
static_assert(!std::is_copy_constructible_v<RoomInfoObj> && !std::is_copy_assignable_v<RoomInfoObj>);
static_assert(!std::is_copy_constructible_v<RoomServiceInfoObj>);
static_assert(!std::is_copy_constructible_v<RoomUserInfoObj>);
static_assert(!std::is_copy_constructible_v<AudioChannelObj>);
static_assert(!std::is_copy_constructible_v<VideoChannelObj>);
static_assert(!std::is_copy_constructible_v<GroupRoomInfoObj>);
static_assert(!std::is_copy_constructible_v<GroupRoomUserObj>);
static_assert(!std::is_copy_constructible_v<DeptNodeInfoObj>);
static_assert(!std::is_copy_constructible_v<VideoChannelMgrAdaptor>);

// isEmpty() is also true for a null QString, so the second check tells the two apart. The text
// converters refuse a null target, and a member that started out null would never be filled.
void ExpectNewTexts(std::initializer_list<const QString*> texts)
{
    for (const QString* text : texts)
    {
        EXPECT_TRUE(text->isEmpty());
        EXPECT_FALSE(text->isNull());
    }
}

TEST(ValueObjects, NewTextsAreEmptyAndNotNull)
{
    auto room = std::make_shared<RoomInfoObj>();
    ExpectNewTexts({&room->strRoomName, &room->strRoomNodeID, &room->strRoomSrvNodeID, &room->strToken});
    auto service = std::make_shared<RoomServiceInfoObj>();
    ExpectNewTexts({&service->strSrvAddr, &service->strSrvName});
    auto user = std::make_shared<RoomUserInfoObj>();
    ExpectNewTexts({&user->strUserIP, &user->strDeptID, &user->strNodeID, &user->strUserName, &user->strNickName,
                    &user->strTel, &user->strMobile, &user->strEMail});
    // The temporary objects live until the end of the whole statement, so the addresses stay valid
    // during the call.
    ExpectNewTexts({&std::make_shared<AudioChannelObj>()->strName, &std::make_shared<VideoChannelObj>()->strName});
    auto group = std::make_shared<GroupRoomInfoObj>();
    ExpectNewTexts({&group->strTheme, &group->strRoomSrvNodeID, &group->strSrvAddr, &group->strToken});
    auto node = std::make_shared<DeptNodeInfoObj>();
    ExpectNewTexts({&node->strNodeID, &node->strNodeName, &node->strParentID});
}

TEST(ValueObjects, NewObjectsHoldTheirSubObjects)
{
    auto user = std::make_shared<RoomUserInfoObj>();
    ASSERT_NE(user->vclMgr, nullptr);
    // The adaptor is there from the start, but it holds no manager until a conversion gives it a
    // copy.
    EXPECT_EQ(user->vclMgr->videoChannelManager(), nullptr);
    ASSERT_NE(user->audioChannel, nullptr);
    // The first user is still alive here, so the new adaptor cannot get the same address by reuse.
    EXPECT_NE(std::make_shared<RoomUserInfoObj>()->vclMgr, user->vclMgr);
    EXPECT_TRUE(std::make_shared<RoomInfoObj>()->lsService.isEmpty());
    // An absent map can be told from a map without users.
    EXPECT_FALSE(std::make_shared<GroupRoomInfoObj>()->mapUser.has_value());
}

} // namespace
