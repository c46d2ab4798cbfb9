// The annotation palette's buttons and tool state, pressed with QTest on the real widgets: the
// pictures and tool tips of every tag and variant in two languages, the highlighted tool, the
// variant and line-style pop-overs' choices, the colours and the font, the close button, and the
// one palette however many threads ask for it first.
#include "LanguageTables.h"
#include "PaletteFixture.h"

#include "platform/ui/SystemMove.h"
#include "whiteboard/palette/MarkToolTable.h"
#include "whiteboard/palette/TextSizePanel.h"
#include "whiteboard/shapes/WBConverters.h"
#include "whiteboard/shapes/WBShapes.h"

#include <QComboBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace whiteboard::marktool;
using palettetest::LanguageTables;
using palettetest::PaletteTest;

// What one button must show in one variant: its normal picture, and the key its tool tip is looked
// up by.
struct LookRow
{
    qint64 tag;
    qint64 subType; // set on the pen, line or rectangle variant first; 0: none
    const char* image;
    const char* toolTipKey; // null: no tool tip
};

// The variant codes do not overlap between the buttons: 1 and 2 are lines, 3 and 4 the pen, 5 to 7
// rectangles. The pictures are the normal ones, without the "_hot" ending that the highlighted
// tool's button carries.
const LookRow kLooks[] = {
    {kCloseTag, 0, "wb_tool_close", "whiteBoardMarkTool_Close"},
    {kSelectTag, 0, "wb_tool_select", "whiteBoardMarkTool_Select"},
    {kHandTag, 0, "wb_tool_hand", nullptr},
    {kEraserTag, 0, "wb_tool_eraser", "whiteBoardMarkTool_Eraser"},
    {kPenTag, 3, "wb_tool_pencil", "whiteBoardMarkTool_Stylus"},
    {kPenTag, 4, "wb_tool_marker", "whiteBoardMarkTool_Highlighter"},
    {kLineTag, 1, "wb_tool_line", "whiteBoardMarkTool_Straight"},
    {kLineTag, 2, "wb_tool_arrow", "whiteBoardMarkTool_Arrow"},
    {kRectTag, 5, "wb_tool_rectangle", "whiteBoardMarkTool_Rect"},
    {kRectTag, 6, "wb_tool_rounded", "whiteBoardMarkTool_RoundRect"},
    {kRectTag, 7, "wb_tool_ellipse", "whiteBoardMarkTool_Ellipse"},
    {kTextTag, 0, "wb_tool_text", "whiteBoardMarkTool_Text"},
    {kPictureTag, 0, "wb_tool_picture", "whiteBoardMarkTool_Picture"},
    {kModeTag, 0, "wb_tool_linetype", "whiteBoardMarkTool_Mode"},
    {kColorTag, 0, "wb_tool_color", "whiteBoardMarkTool_Color"},
    {kFontTag, 0, "wb_tool_font", "whiteBoardMarkTool_Font"},
    {kRotateLeftTag, 0, "wb_tool_rotateLeft", nullptr},
    {kRotateRightTag, 0, "wb_tool_rotateRight", nullptr},
};

// Passes the variant to the setter that belongs to the tag. A tag of any other button matches no
// branch and changes nothing, which the rows with subType 0 rely on. The tool tip is read only
// after a languageChanged() that follows this call.
void SetVariant(TQMarkToolWhiteBoardCtrl& palette, qint64 tag, qint64 subType)
{
    if (tag == kPenTag)
        palette.setPenType(subType);
    else if (tag == kLineTag)
        palette.setLineType(subType);
    else if (tag == kRectTag)
        palette.setRectType(subType);
}

TEST_F(PaletteTest, EveryTagAndVariantHasItsPictureAndToolTipInEachLanguage)
{
    LanguageTables tables({QStringLiteral("aa"), QStringLiteral("bb")});
    // The pen's pop-over exists once the pen was pressed; the palette passes the change on to it.
    ShowPalette();
    // Closing must leave the pop-over's contents alive: penPopVC() is used again in the loop,
    // after the pop-over was closed.
    Press(kPenTag);
    palette->penPopover()->close();
    for (const QString& language : {QStringLiteral("aa"), QStringLiteral("bb")})
    {
        LanguageTables::Use(language);
        palette->languageChanged();
        EXPECT_EQ(palette->window()->windowTitle(), LanguageTables::TextOf(language, "whiteBoardMarkTool_Title"));
        EXPECT_EQ(palette->penPopVC()->maskPencilBtn()->toolTip(),
                  LanguageTables::TextOf(language, "whiteBoardMarkTool_Highlighter"));
        for (const LookRow& row : kLooks)
        {
            SCOPED_TRACE(testing::Message() << row.tag << " variant " << row.subType << " in " << language.toStdString());
            SetVariant(*palette, row.tag, row.subType);
            // For example {kLineTag, 2} calls setLineType(2); imageViewTag() must then name
            // wb_tool_arrow, and after this refresh the button's tool tip must be the language's
            // text for whiteBoardMarkTool_Arrow.
            palette->languageChanged();
            EXPECT_EQ(palette->imageViewTag(row.tag), QLatin1String(row.image));
            MarkToolButton* button = palette->buttonWithTag(row.tag);
            ASSERT_NE(button, nullptr);
            // A null key expects an empty string, so the hand and the two rotate buttons must have
            // no tool tip at all.
            EXPECT_EQ(button->toolTip(), row.toolTipKey ? LanguageTables::TextOf(language, row.toolTipKey) : QString());
        }
    }
    // No picture for an unknown tag or variant; an unknown variant leaves the tool tip alone.
    EXPECT_EQ(palette->imageViewTag(999), QString());
    EXPECT_EQ(palette->imageViewTag(1014), QString());
    // The last pen row of the loop set variant 4, so this is the highlighter's text in the second
    // language. Variant 9 belongs to neither pen, and the refresh after it has to keep this text
    // while the picture name becomes empty.
    const QString before = palette->penBtn()->toolTip();
    palette->setPenType(9);
    palette->languageChanged();
    EXPECT_EQ(palette->imageViewTag(kPenTag), QString());
    EXPECT_EQ(palette->penBtn()->toolTip(), before);
}

// Nothing is pressed or shown here, so these are the values of an untouched palette. Other tests
// lean on them: the colour tests expect green to remain in the swatch that was not picked for, and
// the text panel test expects to open at size 24. A changed default has to be followed there too.
TEST_F(PaletteTest, StartsWithThePencilAndItsState)
{
    EXPECT_TRUE(palette->bShowMarkTool());
    EXPECT_EQ(palette->objectType(), 3);
    EXPECT_EQ(palette->lineWidth(), 2);
    EXPECT_EQ(palette->lineStyle(), 0);
    EXPECT_EQ(palette->fillMode(), 0);
    EXPECT_EQ(palette->strokeColor(), QColor(0, 255, 0));
    EXPECT_EQ(palette->fillColor(), QColor(0, 255, 0));
    // The board's font: the family every participant draws a board's text in.
    EXPECT_EQ(palette->font(), whiteboard::BoardTextFont(24.0));
    EXPECT_EQ(palette->textColor(), QColor(0, 0, 0));
    // isNull() is stricter than isEmpty(): in Qt a name set to "" would pass the latter but not
    // this.
    EXPECT_TRUE(palette->pictureName().isNull());
    EXPECT_EQ(palette->currentTag(), kPenTag);
    EXPECT_EQ(palette->penBtn()->imageName(), QStringLiteral("wb_tool_pencil_hot"));
    EXPECT_FALSE(palette->window()->isVisible());
    EXPECT_EQ(palette->penPopover(), nullptr) << "pop-overs wait for their first use";
    // The shipped English table has every text the palette shows: no bare key on screen.
    EXPECT_FALSE(palette->window()->windowTitle().startsWith(QLatin1String("whiteBoardMarkTool_")));
    // Buttons without a tool tip pass as well, since an empty text does not start with the prefix.
    for (const Button& entry : Buttons())
        EXPECT_FALSE(palette->buttonWithTag(entry.tag)->toolTip().startsWith(QLatin1String("whiteBoardMarkTool_")))
            << entry.tag;
}

// The pen is the current tool from the start, so this first press already counts as pressing the
// highlighted tool again. It may open the pop-over but must leave the tool, the picture and the
// reset count as they were.
TEST_F(PaletteTest, PressingTheHighlightedPenAgainOnlyShowsItsPopover)
{
    // Another window, for a click elsewhere.
    QWidget elsewhere;
    elsewhere.setGeometry(600, 600, 100, 100);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    ShowPalette();
    Press(kPenTag);
    ASSERT_NE(palette->penPopover(), nullptr);
    EXPECT_TRUE(palette->penPopover()->isShown());
    EXPECT_EQ(palette->objectType(), 3);
    EXPECT_EQ(palette->currentTag(), kPenTag);
    EXPECT_EQ(palette->penBtn()->imageName(), QStringLiteral("wb_tool_pencil_hot"));
    EXPECT_EQ(resets, 0) << "the reset waits for the pop-over's choice";
    // Shown at the pen button's right edge.
    const QRect pen(palette->penBtn()->mapToGlobal(QPoint()), palette->penBtn()->size());
    // QRect::right() is left + width - 1, so the first pixel beside the button is right() + 1. A
    // button at x 10 that is 30 wide has right() 39, and the pop-over has to start at 40.
    EXPECT_EQ(palette->penPopover()->window()->geometry().left(), pen.right() + 1);
    // A click anywhere else closes it.
    QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    // Closing need not have happened when the click call returns, so it is polled for up to five
    // seconds while events are processed. Dismissing the pop-over is no choice: the tool code
    // stays 3.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !palette->penPopover()->isShown(); }, 5000));
    EXPECT_EQ(palette->objectType(), 3);
}

// Each tool is pressed twice: first coming from another tool, then while it is already
// highlighted. Unlike the pen, which has a pop-over to wait for, these tools reset at once and do
// so again on the repeated press.
TEST_F(PaletteTest, PlainToolsHighlightAndSetTheirCodeAgainOnEachPress)
{
    struct Row
    {
        qint64 tag;
        qint64 code;
        const char* selected;
    };
    const Row rows[] = {{kSelectTag, 15, "wb_tool_select_hot"},
                        {kHandTag, 9, "wb_tool_hand_hot"},
                        {kEraserTag, 14, "wb_tool_eraser_hot"},
                        {kTextTag, 8, "wb_tool_text_hot"}};
    ShowPalette();
    // The pen is highlighted before the first row, so it is the button that must fall back to its
    // normal picture there. Later rows check the row before them.
    qint64 previous = kPenTag;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.tag);
        resets = 0;
        Press(row.tag);
        EXPECT_EQ(palette->objectType(), row.code);
        EXPECT_EQ(palette->currentTag(), row.tag);
        EXPECT_EQ(palette->buttonWithTag(row.tag)->imageName(), QLatin1String(row.selected));
        EXPECT_EQ(palette->buttonWithTag(previous)->imageName(), palette->imageViewTag(previous))
            << "the tool before is back to its normal picture";
        EXPECT_EQ(resets, 1);
        // Again, with the code taken away in between (as the whiteboard controller does).
        palette->setObjectType(0);
        // The code is 0 at this point, which is no row's code. A second press that did nothing
        // would therefore be noticed, and the count, not cleared in between, must go from 1 to 2.
        Press(row.tag);
        EXPECT_EQ(palette->objectType(), row.code);
        EXPECT_EQ(palette->buttonWithTag(row.tag)->imageName(), QLatin1String(row.selected));
        EXPECT_EQ(resets, 2);
        previous = row.tag;
    }
}

// Rotating changes objectType() but not currentTag(), so afterwards the two no longer name the
// same tool: the code is 17 while the pen stays highlighted. Code that reads the tool state must
// not work out one from the other.
TEST_F(PaletteTest, RotateButtonsSetTheirCodesWithoutResetOrHighlight)
{
    ShowPalette();
    Press(kRotateLeftTag);
    EXPECT_EQ(palette->objectType(), 16);
    Press(kRotateRightTag);
    EXPECT_EQ(palette->objectType(), 17);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(palette->currentTag(), kPenTag);
    EXPECT_EQ(palette->buttonWithTag(kRotateLeftTag)->imageName(), QStringLiteral("wb_tool_rotateLeft"));
    EXPECT_EQ(palette->penBtn()->imageName(), QStringLiteral("wb_tool_pencil_hot"));
}

// The rows run on one palette and build on each other. The pen starts as the pencil, so the
// highlighter comes first and the pencil last; that way choosing either is a real change. The
// straight line follows the arrow for the same reason.
TEST_F(PaletteTest, AVariantChosenInItsPopoverBecomesTheButtonsTool)
{
    struct Row
    {
        const char* name;
        qint64 tag;
        // Looked up only when the row runs, after the tool's button was pressed, because the
        // pop-over holding the choice is made on first use.
        std::function<MarkToolButton*(TQMarkToolWhiteBoardCtrl&)> choice;
        std::function<qint64(TQMarkToolWhiteBoardCtrl&)> subType;
        // One number is checked twice: as the button's variant and as the palette's object type.
        qint64 code;
        const char* selected;
        const char* toolTipKey;
    };
    const Row rows[] = {
        {"highlighter", kPenTag, [](auto& p) { return p.penPopVC()->maskPencilBtn(); }, [](auto& p) { return p.penType(); },
         4, "wb_tool_marker_hot", "whiteBoardMarkTool_Highlighter"},
        {"arrow", kLineTag, [](auto& p) { return p.linetypePopVC()->arrowBtn(); }, [](auto& p) { return p.lineType(); }, 2,
         "wb_tool_arrow_hot", "whiteBoardMarkTool_Arrow"},
        {"straight line", kLineTag, [](auto& p) { return p.linetypePopVC()->beelineBtn(); },
         [](auto& p) { return p.lineType(); }, 1, "wb_tool_line_hot", "whiteBoardMarkTool_Straight"},
        {"rounded rectangle", kRectTag, [](auto& p) { return p.rectTypePopVC()->roundrectBtn(); },
         [](auto& p) { return p.rectType(); }, 6, "wb_tool_rounded_hot", "whiteBoardMarkTool_RoundRect"},
        {"ellipse", kRectTag, [](auto& p) { return p.rectTypePopVC()->ellipseBtn(); }, [](auto& p) { return p.rectType(); },
         7, "wb_tool_ellipse_hot", "whiteBoardMarkTool_Ellipse"},
        {"pencil", kPenTag, [](auto& p) { return p.penPopVC()->pencilBtn(); }, [](auto& p) { return p.penType(); }, 3,
         "wb_tool_pencil_hot", "whiteBoardMarkTool_Stylus"},
    };
    ShowPalette();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        resets = 0;
        Press(row.tag);
        // In the first row the pen's press opens its pop-over and the press on maskPencilBtn()
        // chooses: penType() and objectType() become 4, the picture wb_tool_marker_hot, and the
        // tool tip the highlighter's.
        Press(row.choice(*palette));
        EXPECT_EQ(row.subType(*palette), row.code);
        EXPECT_EQ(palette->objectType(), row.code);
        EXPECT_EQ(palette->currentTag(), row.tag);
        MarkToolButton* button = palette->buttonWithTag(row.tag);
        EXPECT_EQ(button->imageName(), QLatin1String(row.selected));
        EXPECT_EQ(button->toolTip(), Text(row.toolTipKey));
        // Both presses together give one reset, so a choice through a pop-over counts as a single
        // change of tool.
        EXPECT_EQ(resets, 1);
        // A pop-over that was not used yet may be null and counts as closed.
        for (TQPopover* popover : {palette->penPopover(), palette->linetypePopover(), palette->rectTypePopover()})
            EXPECT_FALSE(popover && popover->isShown());
    }
}

// The variant has to outlive a change of tool. Selecting sets code 15 but leaves the pen button on
// the highlighter's normal picture; the next pen press brings back 4, not the initial 3, and opens
// the pop-over in the same step.
TEST_F(PaletteTest, TheHighlighterStaysThePensToolWhenThePenIsPressedFromAnotherTool)
{
    ShowPalette();
    Press(kPenTag);
    Press(palette->penPopVC()->maskPencilBtn());
    Press(kSelectTag);
    EXPECT_EQ(palette->penBtn()->imageName(), QStringLiteral("wb_tool_marker"));
    EXPECT_EQ(palette->objectType(), 15);
    Press(kPenTag);
    EXPECT_EQ(palette->objectType(), 4);
    EXPECT_EQ(palette->penBtn()->imageName(), QStringLiteral("wb_tool_marker_hot"));
    EXPECT_EQ(palette->selectObjBtn()->imageName(), QStringLiteral("wb_tool_select"));
    EXPECT_TRUE(palette->penPopover()->isShown());
    palette->penPopover()->close();
}

// All rows share one palette. Fill 0 comes after fill 2, so a palette that ignored a zero would
// still hold 2 and fail.
TEST_F(PaletteTest, LineWidthStyleAndFillAreStoredAsGiven)
{
    ShowPalette();
    struct Row
    {
        const char* name;
        std::function<MarkToolButton*(whiteboard::TQLineStylePopVC&)> button;
        std::function<qint64(TQMarkToolWhiteBoardCtrl&)> stored;
        // The number the button is looked up by is also the number stored: the button for width 6
        // must store 6, not its position in the row.
        qint64 value;
    };
    const Row rows[] = {
        {"width 6", [](auto& vc) { return vc.lineWidthBtn(6); }, [](auto& p) { return p.lineWidth(); }, 6},
        {"width 1", [](auto& vc) { return vc.lineWidthBtn(1); }, [](auto& p) { return p.lineWidth(); }, 1},
        {"style 3", [](auto& vc) { return vc.lineStyleBtn(3); }, [](auto& p) { return p.lineStyle(); }, 3},
        {"fill 2", [](auto& vc) { return vc.fillModeBtn(2); }, [](auto& p) { return p.fillMode(); }, 2},
        {"fill 0", [](auto& vc) { return vc.fillModeBtn(0); }, [](auto& p) { return p.fillMode(); }, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        resets = 0;
        // Each choice closes the pop-over, so every row opens it anew. The press also comes before
        // lineStylePopVC() is dereferenced, as the pop-over is made on first use.
        Press(kModeTag);
        ASSERT_TRUE(palette->lineStylePopover()->isShown());
        Press(row.button(*palette->lineStylePopVC()));
        EXPECT_EQ(row.stored(*palette), row.value);
        EXPECT_FALSE(palette->lineStylePopover()->isShown());
        EXPECT_EQ(resets, 1);
        // The line-style button is no drawing tool: it neither takes the highlight nor changes the
        // code.
        EXPECT_EQ(palette->objectType(), 3) << "the tool stays";
        EXPECT_EQ(palette->currentTag(), kPenTag);
    }
}

// The swatch click only selects where the shared colour panel's picks go; the pop-over closes, yet
// the target stays in force for any number of picks.
TEST_F(PaletteTest, ColoursReachTheSwatchClickedLastAfterThePopoverClosed)
{
    ShowPalette();
    Press(kColorTag);
    ASSERT_TRUE(palette->colorPopover()->isShown());
    Press(palette->colorPopVC()->strokeColorBtn());
    EXPECT_FALSE(palette->colorPopover()->isShown()) << "closed at the click";
    EXPECT_EQ(resets, 1);
    // Two picks in a row, each reported: blue replaces red in the stroke, and the resets go from 1
    // for the swatch click to 3. The fill was not the target and keeps its green.
    whiteboard::SharedColorPanel().setCurrentColor(Qt::red);
    whiteboard::SharedColorPanel().setCurrentColor(Qt::blue);
    EXPECT_EQ(palette->strokeColor(), QColor(Qt::blue));
    EXPECT_EQ(palette->fillColor(), QColor(Qt::green));
    EXPECT_EQ(resets, 3);
    EXPECT_FALSE(palette->colorPopover()->isShown()) << "picks do not reopen it";

    Press(kColorTag);
    // Clicking the other swatch moves the target: yellow reaches the fill, and the stroke keeps
    // the blue it got before.
    Press(palette->colorPopVC()->fillColorBtn());
    whiteboard::SharedColorPanel().setCurrentColor(Qt::yellow);
    EXPECT_EQ(palette->fillColor(), QColor(Qt::yellow));
    EXPECT_EQ(palette->strokeColor(), QColor(Qt::blue));
    EXPECT_EQ(palette->textColor(), QColor(Qt::black)) << "the text colour only follows while the font panel is up";
}

// The stroke swatch is clicked first on purpose. It would receive the picks, so green remaining
// there shows that the visible text panel takes precedence over the swatch clicked last.
TEST_F(PaletteTest, WhileTheTextPanelIsUpColoursGoToTheTextAndItsSizeBecomesTheFonts)
{
    ShowPalette();
    Press(kColorTag);
    Press(palette->colorPopVC()->strokeColorBtn());
    Press(kFontTag);
    whiteboard::TextSizePanel& panel = whiteboard::SharedFontPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentSize(), 24) << "the palette's size";
    // Cleared because the presses above may have reset already; only what the pick does is counted
    // from here.
    resets = 0;
    whiteboard::SharedColorPanel().setCurrentColor(Qt::magenta);
    EXPECT_EQ(palette->strokeColor(), QColor(Qt::green));
    // The swatch drawn in the pop-over is checked apart from the stored colour, as the two could
    // come to differ.
    EXPECT_EQ(whiteboard::TQColorPopVC::SwatchColor(*palette->colorPopVC()->strokeColorView()), QColor(Qt::green));
    EXPECT_EQ(palette->textColor(), QColor(Qt::magenta));
    // A text colour does not reset, whereas a pick for a swatch does.
    EXPECT_EQ(resets, 0);

    // The next size down, picked as the user picks it; the board's family stays.
    panel.sizeBox()->setFocus();
    // Up on a closed combo box picks the entry before the current one, here 21 before 24. It
    // counts as the user's choice, so the font changes and one reset follows.
    QTest::keyClick(panel.sizeBox(), Qt::Key_Up);
    EXPECT_EQ(palette->font().pointSizeF(), 21);
    EXPECT_EQ(palette->font().family(), whiteboard::BoardTextFont(24.0).family());
    EXPECT_EQ(resets, 1);

    // Its colour button brings up the colour panel, whose picks colour the text.
    whiteboard::SharedColorPanel().hide();
    // The colour panel was hidden just before, so its being visible afterwards is the button's
    // doing. The text panel is still up, which is why the next pick goes to the text.
    QTest::mouseClick(panel.colourButton(), Qt::LeftButton);
    EXPECT_TRUE(whiteboard::SharedColorPanel().isVisible());
    whiteboard::SharedColorPanel().setCurrentColor(Qt::darkCyan);
    EXPECT_EQ(palette->textColor(), QColor(Qt::darkCyan));

    // Opened again it shows the palette's size, and showing it reports nothing.
    panel.hide();
    // The font is changed while the panel is hidden, so the panel must read it again when it
    // opens. The resets stay at 1: neither setting the font in code nor filling the size box may
    // pass for a user's choice.
    palette->setFont(whiteboard::BoardTextFont(48.0));
    Press(kFontTag);
    EXPECT_EQ(panel.currentSize(), 48);
    EXPECT_EQ(resets, 1);
}

TEST(TextSizePanel, EverySizeOfferedReachesTheOthersUnchanged)
{
    // Each size goes through one converter and back through the other. A size that did not survive
    // the round trip would come back as a different number, so any size added to Sizes() must be
    // one that both converters know.
    for (int size : whiteboard::TextSizePanel::Sizes())
        EXPECT_EQ(CPPTOOC_WBFontSize(OCTOCPP_WBFontSize(size)), size) << size;
    // A size from elsewhere shows as the nearest one offered.
    EXPECT_EQ(whiteboard::TextSizePanel::NearestSize(13), 12);
    // Sizes beyond the range end at its limits: 4 becomes 9 and 500 becomes 72, while 13 above
    // lies within it and goes to 12.
    EXPECT_EQ(whiteboard::TextSizePanel::NearestSize(4), 9);
    EXPECT_EQ(whiteboard::TextSizePanel::NearestSize(500), 72);
}

// Both closures write to one list, because separate counters would show that each was called but
// not in which order. The reset closure set here replaces the one in place before.
TEST_F(PaletteTest, TheCloseButtonCallsTheControllersClosureAndThenResets)
{
    QStringList calls;
    palette->setMarkToolWindowBlock([&calls] { calls.append(QStringLiteral("toggle")); });
    palette->setResetWBGraphicsBlock([&calls] { calls.append(QStringLiteral("reset")); });
    ShowPalette();
    Press(kCloseTag);
    EXPECT_EQ(calls, (QStringList{"toggle", "reset"}));
    // Without closures nothing is called and nothing breaks.
    palette->setMarkToolWindowBlock(nullptr);
    // Both closures hold the local list by reference; clearing them also leaves none in the
    // palette that could outlive it.
    palette->setResetWBGraphicsBlock(nullptr);
    Press(kCloseTag);
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(PaletteTest, DraggingTheBackgroundMovesThePaletteButPressingAButtonDoesNot)
{
    // Records which window it is asked to move and reports success without moving anything.
    struct CountingMove final : platform::ui::ISystemMove
    {
        bool StartSystemMove(QWidget& window) override
        {
            moved.append(&window);
            return true;
        }
        QList<QWidget*> moved;
    };
    auto fake = std::make_shared<CountingMove>();
    // The earlier mover is kept and put back before the checks. Nothing between the swap and the
    // restore returns from the test, so the fake cannot stay installed for later ones.
    const std::shared_ptr<platform::ui::ISystemMove> previous = platform::ui::SetSystemMove(fake);
    ShowPalette();
    // The point 1,1 must stay free of buttons, or this would no longer press the background.
    QTest::mousePress(palette->window(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(palette->window(), Qt::LeftButton, {}, QPoint(1, 1));
    Press(kEraserTag);
    platform::ui::SetSystemMove(previous);
    // Exactly one entry: the background press gave it, and the eraser press added none.
    EXPECT_EQ(fake->moved, QList<QWidget*>{palette->window()});
    // Above the meeting window only, as its transient: never above every window.
    EXPECT_FALSE(palette->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(palette->window()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// A pop-over's closure is copied out and called after its palette was destroyed. It must neither
// touch the old palette nor reach the next one, whose pen still has to be the initial 3 although
// the call passed 4.
TEST_F(PaletteTest, PopoverClosuresDoNothingOnceThePaletteIsGone)
{
    ShowPalette();
    Press(kPenTag);
    // The controller outlives nothing here: take its closure out before the palette ends.
    const whiteboard::TypeChoicePopVC::TypeClosure choose = palette->penPopVC()->returnObjectType();
    TQMarkToolWhiteBoardCtrl::destroyShareInstance();
    choose(4);
    // The fixture's pointer went stale with the destroyed palette and has to be set again before
    // anything uses it.
    palette = TQMarkToolWhiteBoardCtrl::shareInstance();
    EXPECT_EQ(palette->penType(), 3);
}

TEST_F(PaletteTest, OnePaletteHoweverManyThreadsAskFirst)
{
    // The palette in use so far has to go first, or the threads would only find an existing one
    // and never race to make it.
    TQMarkToolWhiteBoardCtrl::destroyShareInstance();
    constexpr int kThreads = 8;
    std::vector<TQMarkToolWhiteBoardCtrl*> seen(kThreads, nullptr);
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Every thread reports in and then spins until go is set, so that the eight first
            // calls fall as close together as possible.
            ++ready;
            while (!go)
                std::this_thread::yield();
            // Each thread writes only its own element, and the main thread reads them after the
            // joins, so the vector needs no lock.
            seen[static_cast<size_t>(i)] = TQMarkToolWhiteBoardCtrl::shareInstance();
            ++done;
        });
    while (ready < kThreads)
        std::this_thread::yield();
    // Joining right away would deadlock: the threads need the main thread to make the palette, and
    // a blocked join runs no events. The wait below runs them until all eight are done.
    go = true;
    // The threads wait for the main thread to make it; it keeps serving them meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == kThreads; }, 10000));
    for (std::thread& thread : threads)
        thread.join();
    // Also gives the fixture a live pointer again in place of the palette destroyed at the start.
    palette = TQMarkToolWhiteBoardCtrl::shareInstance();
    for (TQMarkToolWhiteBoardCtrl* one : seen)
        EXPECT_EQ(one, palette);
    EXPECT_EQ(palette->thread(), QThread::currentThread()) << "made on the main thread";
}

} // namespace
