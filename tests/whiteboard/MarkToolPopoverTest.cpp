// The annotation tools' pop-over controllers on their own: the variant buttons' tool tips in two
// languages, what each button reports, the line-style rows' tags, and the colour pop-over's
// swatches fed by the shared colour panel (only after a swatch button was clicked, to the one
// clicked last, never while the font panel is up). And the pop-over window: a press elsewhere
// closes it and reaches what lies there too (the whole drag it starts), a press inside stays with
// it, Escape closes it.
#include "LanguageTables.h"

#include "whiteboard/palette/SharedPanels.h"
#include "whiteboard/palette/TextSizePanel.h"
#include "whiteboard/palette/TQColorPopVC.h"
#include "whiteboard/palette/TQLineStylePopVC.h"
#include "whiteboard/palette/TQPopover.h"
#include "whiteboard/palette/TypeChoicePopVC.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using palettetest::LanguageTables;
using whiteboard::MarkToolButton;

// One button with what it must show and report. The rows sit in a static table, made before any
// controller exists, so a row can't hold the button itself. It holds a function that is handed all
// three controllers and picks its button from one of them, which lets a single loop cover them
// all.
struct VariantRow
{
    const char* name;
    std::function<MarkToolButton*(whiteboard::TQPenPopVC&, whiteboard::TQLineTypePopVC&, whiteboard::TQRectTypePopVC&)>
        button;
    // A key into the language tables, not the text: the expected tool tip is looked up again for
    // each language.
    const char* toolTipKey;
    // The value that the closure set with setReturnObjectType must receive for a click on this
    // button.
    qint64 code;
    const char* image;
};

// Each code from 1 to 7 occurs once, so a button that reported another one's code would fail its
// row.
const VariantRow kVariantRows[] = {
    {"pencil", [](auto& pen, auto&, auto&) { return pen.pencilBtn(); }, "whiteBoardMarkTool_Stylus", 3, "wb_tool_pencil"},
    {"highlighter", [](auto& pen, auto&, auto&) { return pen.maskPencilBtn(); }, "whiteBoardMarkTool_Highlighter", 4,
     "wb_tool_marker"},
    {"straight line", [](auto&, auto& line, auto&) { return line.beelineBtn(); }, "whiteBoardMarkTool_Straight", 1,
     "wb_tool_line"},
    {"arrow", [](auto&, auto& line, auto&) { return line.arrowBtn(); }, "whiteBoardMarkTool_Arrow", 2, "wb_tool_arrow"},
    {"rectangle", [](auto&, auto&, auto& rect) { return rect.rectBtn(); }, "whiteBoardMarkTool_Rect", 5,
     "wb_tool_rectangle"},
    {"rounded rectangle", [](auto&, auto&, auto& rect) { return rect.roundrectBtn(); }, "whiteBoardMarkTool_RoundRect",
     6, "wb_tool_rounded"},
    {"ellipse", [](auto&, auto&, auto& rect) { return rect.ellipseBtn(); }, "whiteBoardMarkTool_Ellipse", 7,
     "wb_tool_ellipse"},
};

TEST(MarkToolPopovers, VariantButtonsCarryTheirToolTipsInEachLanguageAndReportTheirCodes)
{
    LanguageTables tables({QStringLiteral("aa"), QStringLiteral("bb")});
    LanguageTables::Use(QStringLiteral("aa"));
    whiteboard::TQPenPopVC pen;
    whiteboard::TQLineTypePopVC line;
    whiteboard::TQRectTypePopVC rect;
    QList<qint64> reported;
    // A braced list needs one element type to loop over, and the three controllers' pointers
    // differ, hence the casts to the shared base. All three report into the same list.
    for (whiteboard::TypeChoicePopVC* vc : {static_cast<whiteboard::TypeChoicePopVC*>(&pen),
                                            static_cast<whiteboard::TypeChoicePopVC*>(&line),
                                            static_cast<whiteboard::TypeChoicePopVC*>(&rect)})
        vc->setReturnObjectType([&reported](qint64 code) { reported.append(code); });
    // The controllers were made while "aa" was in use. The pass for "bb" therefore shows that
    // languageChanged() replaces the texts on buttons that already exist.
    for (const QString& language : {QStringLiteral("aa"), QStringLiteral("bb")})
    {
        // The language is switched before the controllers are told, so that they find the new
        // texts when they look.
        LanguageTables::Use(language);
        pen.languageChanged();
        line.languageChanged();
        rect.languageChanged();
        for (const VariantRow& row : kVariantRows)
        {
            SCOPED_TRACE(row.name);
            MarkToolButton* button = row.button(pen, line, rect);
            // Fatal, because the lines below use the pointer.
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), LanguageTables::TextOf(language, row.toolTipKey));
            EXPECT_EQ(button->imageName(), QLatin1String(row.image));
            // Emptied before each click, so that the comparison covers this click alone: a button
            // reporting twice would leave two entries and fail.
            reported.clear();
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(reported, QList<qint64>{row.code});
        }
    }
    // Without a closure a click reports nothing and harms nothing.
    pen.setReturnObjectType(nullptr);
    // The loop's last click, on the ellipse, left its code 7 in the list.
    reported.clear();
    pen.clickMarkerBtn();
    EXPECT_TRUE(reported.isEmpty());
}

TEST(MarkToolPopovers, LineStyleButtonsReportTheirTagsThroughTheirRowsClosure)
{
    whiteboard::TQLineStylePopVC vc;
    QStringList reported;
    // The three closures write into one list under different words. A width button wired to the
    // style closure would thus leave "style 2" where "width 2" is expected.
    vc.setReturnLineWidth([&](qint64 value) { reported.append(QStringLiteral("width %1").arg(value)); });
    vc.setReturnLineStyle([&](qint64 value) { reported.append(QStringLiteral("style %1").arg(value)); });
    vc.setReturnFillMode([&](qint64 value) { reported.append(QStringLiteral("fill %1").arg(value)); });
    struct Row
    {
        // Also the word its closure writes, so it must match the prefixes above.
        const char* name;
        const QList<qint64>& values;
        // A pointer to the member function that finds the row's button for a value; it is called
        // on vc in the loop.
        MarkToolButton* (whiteboard::TQLineStylePopVC::*button)(qint64);
    };
    const Row rows[] = {{"width", whiteboard::TQLineStylePopVC::LineWidths(), &whiteboard::TQLineStylePopVC::lineWidthBtn},
                        {"style", whiteboard::TQLineStylePopVC::LineStyles(), &whiteboard::TQLineStylePopVC::lineStyleBtn},
                        {"fill", whiteboard::TQLineStylePopVC::FillModes(), &whiteboard::TQLineStylePopVC::fillModeBtn}};
    for (const Row& row : rows)
        for (qint64 value : row.values)
        {
            // The parentheses around vc.*row.button are needed, since a call binds tighter than
            // the .* operator.
            MarkToolButton* button = (vc.*row.button)(value);
            ASSERT_NE(button, nullptr) << row.name << value;
            reported.clear();
            QTest::mouseClick(button, Qt::LeftButton);
            // For the row "style" and the value 2 this expects exactly one entry, "style 2".
            EXPECT_EQ(reported, QStringList{QStringLiteral("%1 %2").arg(QLatin1String(row.name)).arg(value)});
        }
    // The shapes' codes: line styles 0 to 4, fill modes 0 to 2.
    EXPECT_EQ(whiteboard::TQLineStylePopVC::LineStyles(), (QList<qint64>{0, 1, 2, 3, 4}));
    EXPECT_EQ(whiteboard::TQLineStylePopVC::FillModes(), (QList<qint64>{0, 1, 2}));
    // A value without a button gives null, so callers have to check what they get.
    EXPECT_EQ(vc.lineWidthBtn(3), nullptr) << "a width the row does not offer";
}

// Keeps what the controller reports: the colours for each swatch in the order they came, and how
// often it asked for the pop-over to be closed.
class ColorPopoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vc.setReturnStrokeColor([this](const QColor& color) { strokes.append(color); });
        vc.setReturnFillColor([this](const QColor& color) { fills.append(color); });
        vc.setClosePopover([this] { ++closes; });
    }
    // Both panels are shared and outlive the test. A font panel left up would keep the next test's
    // colours from reaching its swatches.
    void TearDown() override
    {
        whiteboard::SharedFontPanel().hide();
        whiteboard::SharedColorPanel().hide();
    }
    // Stands in for the user's choice: the shared panel's current colour is set directly, and the
    // controller has to hear of it from the panel.
    static void Pick(const QColor& color) { whiteboard::SharedColorPanel().setCurrentColor(color); }
    static QColor Swatch(QWidget* swatch) { return whiteboard::TQColorPopVC::SwatchColor(*swatch); }

    whiteboard::TQColorPopVC vc;
    QList<QColor> strokes;
    QList<QColor> fills;
    int closes = 0;
};

TEST_F(ColorPopoverTest, TheSwatchClickedLastReceivesEveryColourPickedAfterIt)
{
    // Both swatches start out green. No test picks green, so a swatch that is still green below
    // has not been changed.
    EXPECT_EQ(Swatch(vc.strokeColorView()), QColor(Qt::green));
    EXPECT_EQ(Swatch(vc.fillColorView()), QColor(Qt::green));
    Pick(Qt::red);
    EXPECT_TRUE(strokes.isEmpty() && fills.isEmpty()) << "no swatch button clicked yet";
    EXPECT_EQ(Swatch(vc.strokeColorView()), QColor(Qt::green));

    QTest::mouseClick(vc.strokeColorBtn(), Qt::LeftButton);
    EXPECT_EQ(closes, 1) << "the pop-over closes at once";
    EXPECT_EQ(vc.currentBtn(), vc.strokeColorBtn());
    EXPECT_TRUE(whiteboard::SharedColorPanel().isVisible());
    // Two picks after a single click: the click stays in force, both colours are reported in
    // order, and the swatch keeps the later one.
    Pick(Qt::blue);
    Pick(Qt::yellow);
    EXPECT_EQ(strokes, (QList<QColor>{Qt::blue, Qt::yellow}));
    EXPECT_EQ(Swatch(vc.strokeColorView()), QColor(Qt::yellow));
    EXPECT_TRUE(fills.isEmpty());

    // This click takes the picks over from the stroke swatch, so magenta goes to the fill alone
    // and the stroke stays yellow.
    QTest::mouseClick(vc.fillColorBtn(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
    Pick(Qt::magenta);
    EXPECT_EQ(fills, QList<QColor>{Qt::magenta});
    EXPECT_EQ(Swatch(vc.fillColorView()), QColor(Qt::magenta));
    EXPECT_EQ(Swatch(vc.strokeColorView()), QColor(Qt::yellow));
}

TEST_F(ColorPopoverTest, ColoursPickedWhileTheFontPanelIsUpChangeNeitherSwatch)
{
    // With the stroke button clicked, a pick would normally count, so the font panel alone can be
    // what holds cyan back.
    QTest::mouseClick(vc.strokeColorBtn(), Qt::LeftButton);
    whiteboard::SharedFontPanel().show();
    Pick(Qt::cyan);
    EXPECT_TRUE(strokes.isEmpty());
    EXPECT_EQ(Swatch(vc.strokeColorView()), QColor(Qt::green));
    whiteboard::SharedFontPanel().hide();
    // No new click is needed once the font panel is gone. Cyan is not delivered late either:
    // darkRed is the only entry.
    Pick(Qt::darkRed);
    EXPECT_EQ(strokes, QList<QColor>{Qt::darkRed});
}

// A window that writes down the mouse events it receives.
class Recorder final : public QWidget
{
public:
    QStringList events;

protected:
    void mousePressEvent(QMouseEvent* event) override { Note("press", *event); }
    void mouseMoveEvent(QMouseEvent* event) override { Note("move", *event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Note("release", *event); }

private:
    // Writes, for instance, "press 40,50 buttons 1". Qt's buttons() gives the buttons still held
    // after the event and the left one is 1, so a release of it reads "buttons 0".
    void Note(const char* what, const QMouseEvent& event)
    {
        events.append(QStringLiteral("%1 %2,%3 buttons %4")
                          .arg(QLatin1String(what))
                          .arg(event.position().x())
                          .arg(event.position().y())
                          .arg(int(event.buttons())));
    }
};

// Two ordinary windows and a pop-over open beside one of them. A fatal failure in SetUp keeps the
// test's body from running, so each test can count on an open pop-over.
class PopoverWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pop-over opens at the anchor's right edge; the page lies apart from both.
        anchor.setGeometry(100, 100, 30, 30);
        page.setGeometry(500, 400, 200, 200);
        for (QWidget* window : {&anchor, static_cast<QWidget*>(&page)})
        {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        popover.showRelativeToMaxXEdge(anchor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
        // Qt sends mouse events to the active popup first, and the presses in these tests rely on
        // the pop-over being that popup.
        ASSERT_EQ(QApplication::activePopupWidget(), popover.window());
    }

    QWidget anchor;
    Recorder page;
    whiteboard::TQPenPopVC content;
    // Declared after content, which it is built from; members are destroyed in reverse order, so
    // the pop-over goes first.
    whiteboard::TQPopover popover{content};
};

TEST_F(PopoverWindowTest, APressElsewhereClosesItAndStartsTheDragThere)
{
    // The events go to the native window, not to the widget. They then take Qt's usual way through
    // the open popup, which a widget sent the event directly would bypass.
    QWindow* window = page.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(40, 50));
    // Checked before the release: the press itself closes the pop-over.
    EXPECT_FALSE(popover.isShown());
    QTest::mouseMove(window, QPoint(90, 120));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(90, 120));
    EXPECT_EQ(page.events.join(QStringLiteral(" | ")).toStdString(),
              "press 40,50 buttons 1 | move 90,120 buttons 1 | release 90,120 buttons 0")
        << "the press that closed the pop-over is the page's as well, once";
}

TEST_F(PopoverWindowTest, APressInsideStaysWithIt)
{
    QTest::mousePress(popover.window(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(popover.window(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(popover.isShown());
    EXPECT_TRUE(page.events.isEmpty());
}

TEST_F(PopoverWindowTest, APressWhereNoWindowOfTheProgramLiesOnlyClosesIt)
{
    // The grab brings the pop-over presses anywhere on the display.
    const QPoint nowhere = popover.window()->mapFromGlobal(QPoint(1500, 900));
    // The point must lie outside the anchor, the page and the pop-over. With a window there, this
    // would repeat the case of a press that is passed on.
    ASSERT_EQ(QApplication::widgetAt(QPoint(1500, 900)), nullptr);
    QTest::mousePress(popover.window(), Qt::LeftButton, {}, nowhere);
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(page.events.isEmpty());
}

TEST_F(PopoverWindowTest, EscapeClosesIt)
{
    QTest::keyClick(popover.window(), Qt::Key_Escape);
    EXPECT_FALSE(popover.isShown());
}

} // namespace
