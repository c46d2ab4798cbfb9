/*
 * Checks plain meeting records without a server or event loop: the values they hold when freshly
 * built, the independence of their copies, and the window layout's conversion between a list of
 * area ids with a style and an older mode and sub-mode pair. SetLayoutMode turns a pair into ids
 * and style, and GetLayoutMode derives a pair back from them. The layout tests first pin each
 * direction by table, then chain the two to show which shapes survive the round trip.
 */
#include "meetingcore/records/ChatMsgInfo.h"
#include "meetingcore/config/MediaParams.h"
#include "meetingcore/config/RemoteDeviceParams.h"
#include "meetingcore/records/RoomInfo.h"
#include "meetingcore/records/RoomWndState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::pair<int32_t, int32_t> Layout(const RoomWndState& state)
{
    // Starting at -1, which no case expects, makes a target that GetLayoutMode leaves unwritten
    // fail the comparison.
    int32_t mode = -1, sub = -1;
    state.GetLayoutMode(&mode, &sub);
    return {mode, sub};
}

} // namespace

TEST(RoomWndState, FreshStateHasTheDocumentedDefaults)
{
    RoomWndState state;
    EXPECT_EQ(state.layoutMode, 1);
    EXPECT_EQ(state.tabArea.id, 1);
    EXPECT_EQ(state.tabArea.style, 1);
    EXPECT_EQ(state.splitArea.id, 2);
    EXPECT_EQ(state.splitArea.style, 2);
    EXPECT_EQ(state.splitArea.userData, 4);
    EXPECT_EQ(state.fullDataBlock.dataType, 6);
    // With no area ids the sub-mode is 0, unlike the 1 reported for a filled list of unrecognised
    // shape.
    EXPECT_EQ(Layout(state), std::make_pair(1, 0));
    DataBlock block;
    EXPECT_EQ(block.dataType, 0);
}

// The order of ids matters as well as their number: {1, 2} with style 3 gives sub-mode 4, while
// {2, 1} with the same style gives 5. A single unknown id, or more than two ids, falls back to (1,
// 1).
TEST(RoomWndState, LayoutModeOfEachFullAreaShape)
{
    struct Case
    {
        std::vector<uint8_t> ids;
        int32_t style;
        std::pair<int32_t, int32_t> expected;
    };
    const Case cases[] = {
        {{1}, 0, {2, 1}},       {{2}, 0, {3, 1}},          {{1, 2}, 3, {1, 4}},
        {{1, 2}, 0, {1, 5}},    {{2, 1}, 3, {1, 5}},       {{7}, 0, {1, 1}},
        {{1, 2, 1}, 0, {1, 1}}, {{1, 2, 1, 2}, 3, {1, 1}},
    };
    for (const Case& c : cases)
    {
        RoomWndState state;
        state.fullArea.idSet = c.ids;
        state.fullArea.style = c.style;
        EXPECT_EQ(Layout(state), c.expected) << "ids " << c.ids.size() << " style " << c.style;
    }
}

// Sub-modes 2 to 5 decide the result by themselves, so mode 9 is overridden: (9, 4) yields mode 1,
// style 3 and ids {1, 2}. With sub-mode 1 the mode is kept and picks the ids. The unknown pair (7,
// 9) resets the mode to 1 and adds no ids.
TEST(RoomWndState, SetLayoutModeTable)
{
    struct Case
    {
        int32_t mode, sub;
        int32_t layoutMode, style;
        std::vector<uint8_t> ids;
    };
    const Case cases[] = {
        {1, 1, 1, 0, {1, 2}}, {3, 1, 3, 0, {2}},    {5, 1, 5, 0, {1}},    {9, 2, 2, 0, {1}},
        {9, 3, 3, 0, {2}},    {9, 4, 1, 3, {1, 2}}, {9, 5, 1, 0, {1, 2}}, {7, 9, 1, 0, {}},
    };
    for (const Case& c : cases)
    {
        RoomWndState state;
        state.SetLayoutMode(c.mode, c.sub);
        EXPECT_EQ(state.layoutMode, c.layoutMode) << c.mode << "," << c.sub;
        EXPECT_EQ(state.fullArea.style, c.style) << c.mode << "," << c.sub;
        EXPECT_EQ(state.fullArea.idSet, c.ids) << c.mode << "," << c.sub;
    }
}

TEST(RoomWndState, OldFormRoundTripsAndRepeatedCallsAppend)
{
    RoomWndState state;
    state.SetLayoutMode(1, 4);
    EXPECT_EQ(Layout(state), std::make_pair(1, 4));
    state.fullArea.style = 0;
    EXPECT_EQ(Layout(state), std::make_pair(1, 5));

    // Every shape the old form can carry rebuilds itself.
    for (auto [ids, style] : std::vector<std::pair<std::vector<uint8_t>, int32_t>>{
             {{1}, 0}, {{2}, 0}, {{1, 2}, 0}, {{1, 2}, 3}})
    {
        RoomWndState source;
        source.fullArea.idSet = ids;
        source.fullArea.style = style;
        const auto [mode, sub] = Layout(source);
        RoomWndState rebuilt;
        rebuilt.SetLayoutMode(mode, sub);
        EXPECT_EQ(rebuilt.fullArea.idSet, ids);
        EXPECT_EQ(rebuilt.fullArea.style, style);
    }

    // SetLayoutMode appends to idSet without clearing it, so a reused state drifts: the second
    // call makes {1, 2, 1, 2}, which reads back as (1, 1) instead of (1, 5).
    RoomWndState twice;
    twice.SetLayoutMode(1, 5);
    twice.SetLayoutMode(1, 5);
    EXPECT_EQ(twice.fullArea.idSet.size(), 4u);
    EXPECT_EQ(Layout(twice), std::make_pair(1, 1));
    RoomWndState tabs;
    tabs.SetLayoutMode(2, 1);
    tabs.SetLayoutMode(2, 1);
    EXPECT_EQ(tabs.fullArea.idSet, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(Layout(tabs), std::make_pair(1, 5));

    // The state would report mode 1 here, so the 0 that remains shows that one null target stops
    // the other from being written too.
    int32_t mode = 0;
    state.GetLayoutMode(&mode, nullptr); // a null target is ignored
    EXPECT_EQ(mode, 0);
}

TEST(RoomRecords, DefaultsOfAbsentKeys)
{
    RoomInfo room;
    EXPECT_EQ(room.dwCompanyID, 0xFFFFFFFFu);
    EXPECT_EQ(room.nVerifyMode, 1);
    EXPECT_EQ(room.bEnableChat, 1);
    EXPECT_EQ(room.bEnableVoiceMotivation, 255);
    RoomConfig config;
    EXPECT_EQ(config.dwVideoWidth, 720u);
    EXPECT_EQ(config.dwVideoHeight, 576u);
    EXPECT_EQ(config.bEnableMultiVideo, 0);
    GroupRoomInfo group;
    EXPECT_EQ(group.dwMaxUserCount, 0xFFFFFFFFu);
    EXPECT_EQ(group.bEnableJoin, 1);
    AudioMixParam audio;
    VideoMixParam video;
    EXPECT_EQ(audio.nEncoderID, 8);
    EXPECT_EQ(video.nBitrate, 64000);
    EXPECT_EQ(video.nKeyFrameInterval, 10);
}

// Each copy is changed through its nested data, and the source must keep its old values: the
// optional font, a map entry, and a list inside a list element.
TEST(RoomRecords, CopiesAreDeep)
{
    ChatMsgInfo message;
    message.msg = "hello";
    message.font.emplace();
    std::strcpy(message.font->lfFaceName, "Sans");
    ChatMsgInfo copy = message;
    copy.font->lfHeight = 12;
    std::strcpy(copy.font->lfFaceName, "Mono");
    EXPECT_STREQ(message.font->lfFaceName, "Sans");
    EXPECT_EQ(message.font->lfHeight, 0);

    GroupRoomInfo group;
    group.mapUser[5] = {5, 3};
    GroupRoomInfo groupCopy = group;
    groupCopy.mapUser[5].bUserRight = 1;
    EXPECT_EQ(group.mapUser[5].bUserRight, 3);

    RemoteVideoParam remote;
    remote.lsVideoParam.push_back({});
    remote.lsVideoParam.back().lsInput = {L"Composite", L"S-Video"};
    RemoteVideoParam remoteCopy = remote;
    remoteCopy.lsVideoParam.back().lsInput.clear();
    EXPECT_EQ(remote.lsVideoParam.back().lsInput.size(), 2u);
}
