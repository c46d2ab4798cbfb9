// The event filter on the stepped clock: events straight through without emulation, coalesced
// moves, the wheel, paste typing, caps lock, unmatched releases, the three emulation gestures
// for both emulated buttons, a bound key equivalent and the teardown.
#include "InputRig.h"

#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/defaults/PlistJson.h"
#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/MenuModel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace inputtest;
using namespace vncview::view;

// These are the keysyms the default profile gives for command and option.
// ModifiersFollowTheProfile checks the same two numbers against the profile, so a changed default
// shows up there as well.
constexpr uint32_t kCommandKeySym = 0xFFE9;
constexpr uint32_t kOptionKeySym = 0xFFE7;

// Read from the profile rather than written out, so the expectations for control follow the
// profile's setting.
uint32_t ControlKeySym()
{
    return DefaultProfile().ControlKeyCode();
}

// The pointer mask adds up over the presses: left gives 1, right makes it 1 | 4 = 5, middle makes
// it 5 | 2 = 7, and the left release leaves 6. View y 90 is pixel row 100 - 90 = 10.
TEST(EventFilter, WithoutEmulationEveryEventIsSentAtOnceInOrder)
{
    InputRig rig;
    rig.view->MouseDown(At(10, 90));
    rig.view->RightMouseDown(At(20, 80));
    ViewEvent other = At(30, 70);
    other.buttonNumber = 2;
    rig.view->OtherMouseDown(other);
    other.buttonNumber = 4; // only the middle button counts
    rig.view->OtherMouseDown(other);
    // This event keeps the default button number, so it is not a release of the middle button:
    // nothing is sent for it, and bit 2 is still set in the mask 6 that follows.
    rig.view->OtherMouseUp(At(30, 70));
    rig.view->MouseUp(At(10, 90));
    // The additional bit 0x8 beside the command mask adds no event; a single command press is
    // expected.
    rig.view->FlagsChanged(Flags(kCommandKeyMask | 0x8));
    rig.view->KeyDown(Chars(u"q", u"q", kCommandKeyMask));
    rig.view->KeyUp(Chars(u"q", u"q", kCommandKeyMask));
    rig.view->FlagsChanged(Flags(0));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(10, 10, 1), Pointer(20, 20, 5), Pointer(30, 30, 7),
                                             Pointer(10, 10, 6), Key(kCommandKeySym, true), Key('q', true),
                                             Key('q', false), Key(kCommandKeySym, false)}));
    EXPECT_EQ(rig.filter->PendingCount(), 0u);
}

// The first move goes out at once, moves 2 to 11 are held with the newest replacing the one
// before, and move 12 goes out because it is the eleventh after the first. Moves and drags share
// this count. InputRig resets the counter when it is built, and without that the result would
// depend on which tests ran earlier.
TEST(EventFilter, MovesAreCoalescedExceptEveryEleventh)
{
    InputRig rig;
    rig.view->MouseMoved(At(1, 99));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(1, 1, 0)}));
    for (int i = 2; i <= 11; ++i) {
        rig.view->MouseDragged(At(i, 99));
        rig.timers.Advance(0.04); // each move restarts the wait
        EXPECT_TRUE(rig.Take().empty()) << "move " << i;
    }
    rig.view->MouseMoved(At(12, 99));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(12, 1, 0)}));
    // Move 12 also replaced the waiting move 11, so letting the wait run out must bring nothing
    // more.
    rig.timers.Advance(1);
    EXPECT_TRUE(rig.Take().empty());

    // A pause sends the last move; a key sends a move still waiting before itself.
    rig.view->MouseMoved(At(13, 99));
    // The step of 0.04 in the loop must fall short of the wait and this step of 0.05 must reach
    // it. A wait changed to a value outside that range breaks one of the two checks.
    rig.timers.Advance(0.05);
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(13, 1, 0)}));
    rig.view->MouseMoved(At(14, 99));
    rig.view->KeyDown(Chars(u"a", u"a"));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(14, 1, 0), Key('a', true)}));
    // A click carries its own position: the waiting move is dropped.
    rig.view->MouseMoved(At(15, 99));
    rig.view->MouseDown(At(16, 99));
    // Stepping past the wait shows that move 15 is gone for good and not merely late.
    rig.timers.Advance(1);
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(16, 1, 1)}));
}

// A positive delta clicks with mask 8; zero and negative deltas click with mask 16. A click is two
// pointer events, and the left button held meanwhile stays in both: for 1.5 they carry 1 | 8 = 9
// and then 1.
TEST(EventFilter, WheelClicksButtonFourOrFiveAtThePointer)
{
    struct Case
    {
        double deltaY;
        int32_t mask;
    };
    for (const Case c : {Case{1.5, 8}, Case{0, 16}, Case{-2, 16}}) {
        InputRig rig;
        // The wheel event below is given no location. The expected pixel (40, 40) is this point,
        // with 100 - 60 = 40 for the row.
        rig.view->pointer = {40, 60};
        rig.view->MouseDown(At(40, 60));
        // Discards the left press, so that the comparison below sees the wheel's two events alone.
        rig.Take();
        ViewEvent wheel;
        wheel.deltaY = c.deltaY;
        rig.view->ScrollWheel(wheel);
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(40, 40, 1 | c.mask), Pointer(40, 40, 1)})) << c.deltaY;
    }
}

// Each character becomes a press followed by its release. The line feed goes out as 0xFF0D, the
// keysym that KeyTables expects for character 13.
TEST(EventFilter, PasteTypesEachCharacterWithLineFeedAsReturn)
{
    InputRig rig;
    rig.filter->PasteString(u"a\nb");
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key('a', true), Key('a', false), Key(0xFF0D, true), Key(0xFF0D, false),
                                             Key('b', true), Key('b', false)}));
}

// The key events here carry no caps lock flag, so the upper case must come from state the filter
// remembers: set by FlagsChanged at first, and taken from the view's modifiers after an
// activation. The caps lock key itself is sent as 0xFFE5 in both cases.
TEST(EventFilter, CapsLockUpperCasesKeysAndIsReadAgainAfterActivation)
{
    InputRig rig;
    rig.view->FlagsChanged(Flags(kCapsLockKeyMask));
    rig.view->KeyDown(Chars(u"a", u"a"));
    rig.view->KeyUp(Chars(u"a", u"a"));
    rig.view->FlagsChanged(Flags(0));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(0xFFE5, true), Key('A', true), Key('A', false), Key(0xFFE5, false)}));

    // Caps lock went on while another application was in front.
    rig.view->modifiers = kCapsLockKeyMask;
    // No FlagsChanged arrives for a switch made elsewhere. The next event after this call picks up
    // the view's modifiers, which puts the caps lock press in front of the B.
    rig.filter->ApplicationDidBecomeActive();
    rig.view->KeyDown(Chars(u"b", u"b"));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(0xFFE5, true), Key('B', true)}));
    // Read once only.
    rig.view->modifiers = 0;
    // The view now reports no caps lock, yet the release is still B and no 0xFFE5 release comes
    // before it. Reading the modifiers again here would send a release that does not match the
    // press.
    rig.view->KeyUp(Chars(u"b", u"b"));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key('B', false)}));
}

TEST(EventFilter, ReleasesWithoutTheirPressAreDropped)
{
    InputRig rig;
    rig.view->KeyUp(Chars(u"x", u"x"));
    rig.view->MouseUp(At(5, 5));
    rig.view->RightMouseUp(At(5, 5));
    // Queued on the filter directly. No shift press came before it, so it is dropped like the key
    // and button releases above.
    rig.filter->QueueModifierReleased(kShiftKeyMask, 0);
    EXPECT_TRUE(rig.Take().empty());
    // Keys are matched by their character ignoring modifiers.
    rig.view->KeyDown(Chars(u"\u00e5", u"a", kAlternateKeyMask));
    rig.view->KeyUp(Chars(u"\u00e5", u"a", kAlternateKeyMask));
    // The plain a is sent instead of the accented character, and the option flag on the two key
    // events causes no option press of its own.
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key('a', true), Key('a', false)}));
}

// ---- the gestures, for both emulated buttons ----

class Gestures : public ::testing::TestWithParam<int>
{
protected:
    int button() const { return GetParam(); }
    // The mask bit of the emulated button: button 2 gives 1 << 1 = 2 and button 3 gives 1 << 2 =
    // 4.
    int32_t bit() const { return 1 << (button() - 1); }
    // Picks the gesture for the button under test: 1 is clicking while a modifier is held, 2 is
    // tapping a modifier several times, 3 is tapping it and then clicking. The other button keeps
    // what the default profile sets.
    void Scenario(InputRig& rig, int32_t scenario)
    {
        if (button() == 2)
            rig.filter->SetButton2EmulationScenario(scenario);
        else
            rig.filter->SetButton3EmulationScenario(scenario);
    }
};

// The modifier press is withheld until the next entry decides its meaning. A click swallows it and
// turns into the emulated button, and this lasts until the modifier is released. Something else,
// such as a key, sends the withheld press first and then itself.
TEST_P(Gestures, ClickWhileHoldingAModifier)
{
    InputRig rig;
    Scenario(rig, 1);
    rig.filter->SetClickWhileHoldingModifier(kControlKeyMask, button());
    // waiting, then holding: the control press and the click become a press of the button.
    rig.view->FlagsChanged(Flags(kControlKeyMask));
    EXPECT_TRUE(rig.Take().empty());
    // One pending entry shows that the control press is kept back and not thrown away, which the
    // last part of this test relies on.
    EXPECT_EQ(rig.filter->PendingCount(), 1u);
    rig.view->MouseDown(At(10, 90));
    rig.view->MouseUp(At(11, 89));
    // holding: a second click is the button again.
    rig.view->MouseDown(At(20, 80));
    rig.view->MouseUp(At(20, 80));
    // idle: the release of control sends nothing, its press never went out.
    rig.view->FlagsChanged(Flags(0));
    rig.view->MouseDown(At(30, 70));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(10, 10, bit()), Pointer(11, 11, 0), Pointer(20, 20, bit()),
                                             Pointer(20, 20, 0), Pointer(30, 30, 1)}));

    // waiting, then any other entry: both go out as they are.
    rig.view->MouseUp(At(30, 70));
    // Discards the release of the plain click, so the second half starts from an empty record.
    rig.Take();
    rig.view->FlagsChanged(Flags(kControlKeyMask));
    rig.view->KeyDown(Chars(u"c", u"c", kControlKeyMask));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(ControlKeySym(), true), Key('c', true)}));
}

// Completed taps become one click of the emulated button and none of the option events are sent.
// Taps that stop short of the count are sent as ordinary key events once the delay has run out.
TEST_P(Gestures, TappingAModifierTheSetNumberOfTimes)
{
    InputRig rig;
    Scenario(rig, 2);
    rig.filter->SetMultiTapModifier(kAlternateKeyMask, button());
    rig.filter->SetMultiTapCount(2, button());
    rig.filter->SetMultiTapDelay(0.25, button());
    rig.view->pointer = {50, 50};
    // From the first press to the last release this takes 0.3, more than the delay of 0.25, and it
    // still counts as a double tap. The delay therefore does not limit the gesture as a whole; the
    // pauses between the taps are 0.1.
    for (int i = 0; i < 2; ++i) {
        rig.view->FlagsChanged(Flags(kAlternateKeyMask));
        rig.timers.Advance(0.1);
        rig.view->FlagsChanged(Flags(0));
        rig.timers.Advance(0.1);
    }
    // Modifier events bring no position, so the click lands where the view says the pointer is.
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(50, 50, bit()), Pointer(50, 50, 0)}));
    EXPECT_EQ(rig.filter->PendingCount(), 0u);

    // One tap, then the delay: the tap goes out as an ordinary option press and release.
    rig.view->FlagsChanged(Flags(kAlternateKeyMask));
    rig.view->FlagsChanged(Flags(0));
    rig.timers.Advance(0.125);
    EXPECT_TRUE(rig.Take().empty());
    rig.timers.Advance(0.125);
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(kOptionKeySym, true), Key(kOptionKeySym, false)}));

    // A held press waits without a timer; another entry sends what was held.
    rig.view->FlagsChanged(Flags(kAlternateKeyMask));
    rig.timers.Advance(5);
    EXPECT_TRUE(rig.Take().empty());
    rig.view->KeyDown(Chars(u"z", u"z"));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(kOptionKeySym, true), Key('z', true)}));
}

// A short tap arms the gesture, which the cursor's name makes visible. What follows decides: a
// click becomes the button, Escape cancels, and the time-out or another key lets the tap out
// unchanged. In each case the cursor goes back to its normal name.
TEST_P(Gestures, TappingAModifierAndThenClicking)
{
    const std::string armed = button() == 2 ? "rfbCursor2" : "rfbCursor3";
    // Leaves the gesture armed. The tap's length comes from the event timestamps, 10.1 - 10.0 =
    // 0.1 against a limit of 0.2, while the time-out of 1.0 runs on the stepped clock, which has
    // not moved yet.
    auto arm = [&](InputRig& rig) {
        Scenario(rig, 3);
        rig.filter->SetTapAndClickModifier(kCommandKeyMask, button());
        rig.filter->SetTapAndClickButtonSpeed(0.2, button());
        rig.filter->SetTapAndClickTimeout(1.0, button());
        rig.view->FlagsChanged(Flags(kCommandKeyMask, 10.0));
        rig.view->FlagsChanged(Flags(0, 10.1));
    };
    {
        // armed, then a click: the click is the button, the tap is dropped.
        InputRig rig;
        arm(rig);
        EXPECT_EQ(rig.view->CursorName(), armed);
        EXPECT_TRUE(rig.Take().empty());
        rig.view->MouseDown(At(10, 90));
        // The cursor is back as soon as the button goes down, before the release arrives.
        EXPECT_EQ(rig.view->CursorName(), "rfbCursor");
        rig.view->MouseUp(At(10, 90));
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(10, 10, bit()), Pointer(10, 10, 0)}));
    }
    {
        // armed, then Escape: nothing of the gesture is sent.
        InputRig rig;
        arm(rig);
        // Escape is consumed along with the tap: neither the command events nor the Escape key
        // itself is sent.
        rig.view->KeyDown(Chars(u"\x1b", u"\x1b"));
        EXPECT_EQ(rig.view->CursorName(), "rfbCursor");
        EXPECT_TRUE(rig.Take().empty());
        EXPECT_EQ(rig.filter->PendingCount(), 0u);
    }
    {
        // armed, then the time-out: the tap goes out as it is.
        InputRig rig;
        arm(rig);
        rig.timers.Advance(1.0);
        EXPECT_EQ(rig.view->CursorName(), "rfbCursor");
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(kCommandKeySym, true), Key(kCommandKeySym, false)}));
    }
    {
        // armed, then another entry: all is sent.
        InputRig rig;
        arm(rig);
        rig.view->KeyDown(Chars(u"k", u"k"));
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(kCommandKeySym, true), Key(kCommandKeySym, false), Key('k', true)}));
        EXPECT_EQ(rig.view->CursorName(), "rfbCursor");
    }
    {
        // A slow tap is no gesture.
        InputRig rig;
        Scenario(rig, 3);
        rig.filter->SetTapAndClickModifier(kCommandKeyMask, button());
        rig.filter->SetTapAndClickButtonSpeed(0.2, button());
        rig.view->FlagsChanged(Flags(kCommandKeyMask, 10.0));
        // The tap lasts 0.5 by its timestamps, over the limit of 0.2, so both events go out
        // without arming and the cursor stays as it was.
        rig.view->FlagsChanged(Flags(0, 10.5));
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key(kCommandKeySym, true), Key(kCommandKeySym, false)}));
        EXPECT_EQ(rig.view->CursorName(), "rfbCursor");
    }
}

// Runs the gesture tests once per emulated button. The names end in Button2 and Button3, since
// GoogleTest needs a distinct name for each parameter.
INSTANTIATE_TEST_SUITE_P(EventFilter, Gestures, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Button" + std::to_string(info.param); });

TEST(EventFilter, AnEmulatedPressEndsBeforeTheNextPress)
{
    InputRig rig;
    rig.filter->SetButton3EmulationScenario(1);
    rig.filter->SetClickWhileHoldingModifier(kControlKeyMask, 3);
    rig.view->FlagsChanged(Flags(kControlKeyMask));
    rig.view->MouseDown(At(10, 90));
    // The emulated button 3 is still down when the real one is pressed. A mask of 0 has to come
    // between the two, at the new position, or the mask would stay 4 and the second press would be
    // invisible to the receiver.
    rig.view->RightMouseDown(At(20, 80));
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(10, 10, 4), Pointer(20, 20, 0), Pointer(20, 20, 4)}));
}

TEST(EventFilter, AnUnknownScenarioTurnsTheEmulationOff)
{
    InputRig rig;
    // The tests above use scenarios 1 to 3; 7 is none of them. The shift press then goes out at
    // once instead of being withheld.
    rig.filter->SetButton2EmulationScenario(7);
    rig.view->FlagsChanged(Flags(kShiftKeyMask));
    EXPECT_EQ(rig.Take().size(), 1u);
}

TEST(EventFilter, ResigningKeyFlushesHeldEventsAndEndsTheGesture)
{
    InputRig rig;
    rig.filter->SetButton2EmulationScenario(1);
    rig.filter->SetClickWhileHoldingModifier(kControlKeyMask, 2);
    rig.view->FlagsChanged(Flags(kControlKeyMask));
    rig.view->MouseDown(At(10, 90)); // holding; button 2 down
    rig.Take();
    rig.connection().WindowDidResignKey();
    // Button 1 here means that clicks are no longer turned into another button.
    EXPECT_EQ(rig.filter->EmulationButton(), 1u);
    // The still-down state is gone: a click is a click again.
    rig.view->MouseUp(At(10, 90));
    rig.view->MouseDown(At(10, 90));
    // The release finds no plain left press and is dropped. Mask 3 is the new left press, 1,
    // together with the 2 that the emulated press had set.
    EXPECT_EQ(rig.Take(), (std::vector<Sent>{Pointer(10, 10, 3)}));
}

// Removing the filter sends the releases in a set order: pointer, key, modifier. The pointer
// release is sent for view point (0, 0), which is pixel (0, 100). After SetEventFilter(nullptr)
// the rig's raw filter pointer must not be used again.
TEST(EventFilter, TeardownReleasesWhatIsStillPressed)
{
    std::vector<Sent> sent;
    {
        InputRig rig;
        rig.view->MouseDown(At(10, 90));
        rig.view->KeyDown(Chars(u"a", u"a"));
        rig.view->FlagsChanged(Flags(kShiftKeyMask));
        rig.Take();
        rig.view->SetEventFilter(nullptr);
        sent = rig.Take();
    }
    EXPECT_EQ(sent, (std::vector<Sent>{Pointer(0, 100, 0), Key('a', false), Key(DefaultProfile().ShiftKeyCode(), false)}));
}

TEST(EventFilter, ABoundKeyPerformsItsActionAndIsNotSent)
{
    using platform::PlistValue;
    // The process id in the name keeps test processes that run at the same time from writing to
    // the same file.
    const std::string resource = (std::filesystem::temp_directory_path() /
                                  ("kes-input-scenarios-" + std::to_string(::getpid()) + ".json")).string();
    const PlistValue binding(PlistValue::Dictionary{{"Characters", PlistValue("q")},
                                                    {"Modifiers", PlistValue(unsigned(kCommandKeyMask))},
                                                    {"Title", PlistValue("Quit")}});
    const PlistValue bundled(PlistValue::Dictionary{
        {"NonConnectionWindowFrontmostScenario", PlistValue(PlistValue::Array{binding})},
        {"ConnectionWindowFrontmostScenario", PlistValue(PlistValue::Array{binding})},
        {"ConnectionFullscreenScenario", PlistValue(PlistValue::Array{})}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the manager is given its path.
    std::ofstream(resource) << platform::WritePlistJson(bundled);
    int quits = 0;
    viewerprefs::MainMenu menu;
    menu.menu.AddSubmenu("Apple").AddItem("Quit", "q", kCommandKeyMask).SetAction([&](viewerprefs::MenuItem&) { ++quits; });
    platform::MemoryUserDefaults defaults;
    viewerprefs::KeyEquivalentManager keys(defaults, menu, resource);
    {
        // The rig lives in an inner block, so the filter goes away while the manager it points to
        // still exists.
        InputRig rig(&keys);
        // The manager asks the filter's view whether its connection is full screen.
        ASSERT_NE(keys.KeyRfbView(), nullptr);
        EXPECT_EQ(keys.KeyRfbView()->ConnectionIsFullscreen(), false);
        keys.WindowDidBecomeKey({true, nullptr});
        rig.filter->SetButton2EmulationScenario(1);
        // The gesture uses the same modifier as the bound key, so the command press is still
        // withheld when q arrives.
        rig.filter->SetClickWhileHoldingModifier(kCommandKeyMask, 2);
        rig.view->FlagsChanged(Flags(kCommandKeyMask | 0x10)); // held by the gesture
        rig.view->KeyDown(Chars(u"q", u"q", kCommandKeyMask | 0x10));
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(rig.filter->PendingCount(), 0u);
        // No binding exists for w, so it is sent. It goes out without command, because the
        // withheld press was discarded when Quit was performed.
        rig.view->KeyDown(Chars(u"w", u"w", kCommandKeyMask));
        EXPECT_EQ(rig.Take(), (std::vector<Sent>{Key('w', true)}));
        // Setting the same view a second time must not leave a registration behind: after the
        // teardown the manager has no view left.
        rig.filter->SetView(rig.view.get());
        rig.view->SetEventFilter(nullptr);
        EXPECT_EQ(keys.KeyRfbView(), nullptr);
    }
    std::filesystem::remove(resource);
}

TEST(QueuedEvent, DescriptionsNameTheTypeAndWhatItCarries)
{
    using vncview::input::QueuedEvent;
    // Coordinates are rounded in the description, 12.4 to 12 and 7.6 to 8, whereas MouseAt
    // truncates them for sending.
    EXPECT_EQ(QueuedEvent::MouseDownEventForButton(3, {12.4, 7.6}, 1).Description(), "kQueuedMouse3DownEvent (12, 8)");
    EXPECT_EQ(QueuedEvent::MouseUpEventForButton(1, {0, 0}, 1).Type(), 1);
    EXPECT_EQ(QueuedEvent::KeyUpEvent('A', 'a', 1).Description(), "kQueuedKeyUpEvent 'A' 'a']");
    EXPECT_EQ(QueuedEvent::ModifierDownEvent(kAlternateKeyMask, 1).Description(),
              "kQueuedModifierDownEvent NSAlternateKeyMask]");
    // The help modifier has no name in the description, so the space is followed directly by the
    // bracket.
    EXPECT_EQ(QueuedEvent::ModifierUpEvent(kHelpKeyMask, 1).Description(), "kQueuedModifierUpEvent ]");
}

} // namespace
