/*
 * Checks how a viewer's keysyms and pointer events turn into injected input. LookUpHostKey is
 * tested alone first; the HostInput tests then drive a RecordingInjector and compare its text
 * events, in order, with the expected ones. HostInput carries state between calls, the last button
 * mask and the mapping, so an expectation depends on the calls before it.
 */
#include "vnchost/HostInput.h"
#include "RecordingInjector.h"
#include "vnchost/HostKeyTable.h"

#include <gtest/gtest.h>

namespace vnchost
{
namespace
{

using Events = std::vector<std::string>;

TEST(HostKeyTable, EveryKeyPressesTheKeyThatCarriesIt)
{
    struct Case
    {
        uint32_t keysym;
        uint32_t key;
    };
    // The result is not always a keysym that can be looked up again: 0xFFE9 gives 0xFFEB, yet
    // 0xFFEB as input is among the dropped ones below.
    const Case cases[] = {
        {'a', 'a'},       {'A', 'a'},       {'z', 'z'},       {'Z', 'z'},       {'0', '0'},
        {'!', '1'},       {'@', '2'},       {'(', '9'},       {')', '0'},       {'^', '6'},
        {'_', '-'},       {'+', '='},       {'~', '`'},       {'{', '['},       {'}', ']'},
        {':', ';'},       {'"', '\''},      {'<', ','},       {'>', '.'},       {'?', '/'},
        {'|', '\\'},      {' ', ' '},       {0xFF0D, 0xFF0D}, {0xFFFF, 0xFFFF}, {0xFF57, 0xFF57},
        {0xFFB0, 0xFFB0}, {0xFFB9, 0xFFB9}, {0xFF8D, 0xFF8D}, {0xFFAF, 0xFFAF}, {0xFFBE, 0xFFBE},
        {0xFFC9, 0xFFC9}, {0xFFE2, 0xFFE1}, {0xFFE4, 0xFFE3}, {0xFFE7, 0xFFE9}, {0xFFE8, 0xFFE9},
        {0xFFE9, 0xFFEB}, {0xFFEA, 0xFFEB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.keysym);
        const auto key = LookUpHostKey(c.keysym);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(*key, c.key);
    }
    for (const uint32_t dropped : {0x00E9U, 0xFFCAU /* F13 */, 0xFFEBU /* Super */, 0x0U, 0x7FU})
        EXPECT_FALSE(LookUpHostKey(dropped).has_value()) << std::hex << dropped;

    int known = 0;
    // Walks the whole 16-bit range and counts the hits, so an entry the lookup cannot reach shows
    // up as a difference from the table's size. The counter is 32 bits wide because a 16-bit one
    // would wrap to 0 after 0xFFFF and never end the loop.
    for (uint32_t keysym = 0; keysym <= 0xFFFF; ++keysym)
        known += LookUpHostKey(keysym).has_value() ? 1 : 0;
    EXPECT_EQ(known, static_cast<int>(kHostKeyTableSize));
}

TEST(HostInput, KeysAreInjectedAndUnknownKeysDropped)
{
    RecordingInjector injector;
    HostInput input(injector);
    input.InjectKey(0xFFE1, true);
    input.InjectKey('A', true);
    input.InjectKey('A', false);
    input.InjectKey(0xFFE1, false);
    input.InjectKey(0x00E9, true);
    EXPECT_EQ(injector.events,
              (Events{"key 65505 down", "key 97 down", "key 97 up", "key 65505 up"}));
    // Five calls, five nudges: the dropped keysym injects no key but still counts here.
    EXPECT_EQ(injector.nudges, 5);
}

TEST(HostInput, PositionsAreMappedByTheInverseOfTheGrab)
{
    RecordingInjector injector;
    HostInput input(injector);
    input.SetMapping(0, 0, 2); // 2560 x 1440 shared as 1280 x 720
    input.InjectPointer(0, 640, 360);
    input.SetMapping(96, 40, 1); // a chosen rectangle at (96, 40)
    // Offset plus position times step: 96 + 10 * 1 = 106 and 40 + 20 * 1 = 60.
    input.InjectPointer(0, 10, 20);
    EXPECT_EQ(injector.events, (Events{"move 1280,720", "move 106,60"}));
}

TEST(HostInput, ButtonMasks)
{
    struct Case
    {
        uint8_t before;
        uint8_t mask;
        Events events;
    };
    // Only changed bits give button events: 0x01 to 0x03 presses button 2 alone. Bits 3 and 4 give
    // a full click from one mask, with no move before it.
    const Case cases[] = {
        {0x00, 0x04, {"move 10,20", "button 3 down"}},
        {0x04, 0x00, {"move 10,20", "button 3 up"}},
        {0x00, 0x01, {"move 10,20", "button 1 down"}},
        {0x01, 0x03, {"move 10,20", "button 2 down"}},
        {0x07, 0x07, {"move 10,20"}},
        {0x00, 0x08, {"button 4 down", "button 4 up"}},
        {0x00, 0x10, {"button 5 down", "button 5 up"}},
        {0x00, 0x18, {"button 4 down", "button 4 up", "button 5 down", "button 5 up"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.before) << " -> " << int(c.mask));
        RecordingInjector injector;
        HostInput input(injector);
        input.InjectPointer(c.before, 10, 20);
        // The first call only sets the earlier mask; its events are cleared so that the transition
        // alone is compared.
        injector.events.clear();
        input.InjectPointer(c.mask, 10, 20);
        EXPECT_EQ(injector.events, c.events);
    }
}

} // namespace
} // namespace vnchost
