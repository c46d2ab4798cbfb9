// What a new chat, file-list or vote object holds before anything fills it: empty texts that
// are not null (a null text would leave a record's text as it was), and its own proxy users.
#include "bridge/objects/ChatObjects.h"
#include "bridge/objects/FileListItemObj.h"
#include "bridge/objects/VoteObjects.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{

static_assert(!std::is_copy_constructible_v<ChatMsgInfoObj> &&
              !std::is_copy_constructible_v<ChatProxyUserObj>);
static_assert(!std::is_copy_constructible_v<PrivatetalkInfoObj> &&
              !std::is_copy_constructible_v<FileListItemObj>);
static_assert(!std::is_copy_constructible_v<VoteItemObj> &&
              !std::is_copy_constructible_v<VoteOptionObj>);
static_assert(!std::is_copy_constructible_v<VoteItemResultObj>);

void ExpectNewBridgeTexts(std::initializer_list<const QString*> texts)
{
    for (const QString* text : texts)
    {
        EXPECT_TRUE(text->isEmpty());
        EXPECT_FALSE(text->isNull());
    }
}

TEST(NewBridgeObjects, TextsAreEmptyAndNotNull)
{
    auto chat = std::make_shared<ChatMsgInfoObj>();
    ASSERT_TRUE(chat->src_real_user && chat->dst_real_user);
    EXPECT_NE(chat->src_real_user, chat->dst_real_user);
    ExpectNewBridgeTexts(
        {&chat->msg, &chat->src_real_user->display_name, &chat->dst_real_user->display_name});
    auto file = std::make_shared<FileListItemObj>();
    ExpectNewBridgeTexts({&file->guidFile, &file->guidParent, &file->strFileDisplayName,
                          &file->strFileName, &file->strFileExName, &file->strFileUrl,
                          &file->strFileServerAddrLink});
    auto item = std::make_shared<VoteItemObj>();
    ExpectNewBridgeTexts({&item->strContent, &std::make_shared<VoteOptionObj>()->strText});
    EXPECT_TRUE(item->lsOption.isEmpty());
    EXPECT_TRUE(item->mapVoteRet.isEmpty());
    EXPECT_TRUE(std::make_shared<VoteItemResultObj>()->lsSel.isEmpty());
}

} // namespace
