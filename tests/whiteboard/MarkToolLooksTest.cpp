// The annotation palette, each of its pop-overs and its text panel on screen, compared with the
// stored pictures.
#include "PaletteFixture.h"

#include "UiTestImages.h"
#include "whiteboard/palette/MarkToolTable.h"

#include <functional>

namespace {

using namespace whiteboard::marktool;
using palettetest::PaletteTest;

// The presses go through the same buttons a user presses, so the pictures show each pop-over as
// the palette itself opens it.
TEST_F(PaletteTest, ThePaletteAndEachPopoverMatchTheirStoredPictures)
{
    ShowPalette();
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*palette->window()), qEnvironmentVariable("KES_UI_IMAGE_DIR"),
                                           QStringLiteral("mark-tool-palette")));
    struct Row
    {
        const char* name;
        qint64 tag;
        // A getter, not a pointer: pop-overs are made on first use, so a pointer stored while the
        // table is built could still be null.
        std::function<TQPopover*()> popover;
    };
    const Row rows[] = {
        {"mark-tool-pen-popover", kPenTag, [this] { return palette->penPopover(); }},
        {"mark-tool-line-popover", kLineTag, [this] { return palette->linetypePopover(); }},
        {"mark-tool-rect-popover", kRectTag, [this] { return palette->rectTypePopover(); }},
        {"mark-tool-line-style-popover", kModeTag, [this] { return palette->lineStylePopover(); }},
        {"mark-tool-colour-popover", kColorTag, [this] { return palette->colorPopover(); }},
    };
    for (const Row& row : rows)
    {
        // The name labels a failure and is also the name of the stored picture.
        SCOPED_TRACE(row.name);
        Press(row.tag);
        TQPopover* popover = row.popover();
        ASSERT_NE(popover, nullptr);
        // A failed assertion ends the whole test, so the later rows are not run either.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover->window()));
        EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*popover->window()),
                                               qEnvironmentVariable("KES_UI_IMAGE_DIR"), QLatin1String(row.name)));
        // Closed before the next press, so that no pop-over of an earlier row is still open.
        popover->close();
    }
    // The text panel: the size and the colour, nothing that would not take effect.
    Press(kFontTag);
    // One shared object, reached through its own accessor and not through the palette, hence no
    // row above.
    QWidget& textPanel = whiteboard::SharedFontPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&textPanel));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(textPanel), qEnvironmentVariable("KES_UI_IMAGE_DIR"),
                                           QStringLiteral("mark-tool-text-panel")));
}

} // namespace
