// What the annotation palette's tests share: the English string table, a fresh palette per test
// (ended afterwards with its pop-overs), the shared colour and text panels hidden again, and a
// count of the page view's resets.
#pragma once

#include "shell/TQCommonString.h"
#include "whiteboard/palette/SharedPanels.h"
#include "whiteboard/palette/TextSizePanel.h"
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace palettetest {

using whiteboard::MarkToolButton;
using whiteboard::TQMarkToolWhiteBoardCtrl;

class PaletteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQCommonString::SetTableFolderForTesting(QString());
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        palette = TQMarkToolWhiteBoardCtrl::shareInstance();
        ASSERT_NE(palette, nullptr);
        palette->setResetWBGraphicsBlock([this] { ++resets; });
    }
    void TearDown() override
    {
        TQMarkToolWhiteBoardCtrl::destroyShareInstance();
        whiteboard::SharedFontPanel().hide();
        whiteboard::SharedColorPanel().hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TQCommonString::SetTableFolderForTesting(QString());
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
    }

    // The palette on screen, as the whiteboard controller shows it.
    void ShowPalette()
    {
        palette->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(palette->window()));
    }
    // A press on the button of that tag, as the user makes it.
    void Press(qint64 tag)
    {
        MarkToolButton* button = palette->buttonWithTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Press(MarkToolButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString Text(const char* key) { return CommonText(key); }

    TQMarkToolWhiteBoardCtrl* palette = nullptr;
    int resets = 0;
};

} // namespace palettetest
