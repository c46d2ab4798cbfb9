// The kit's controls in a Qt Designer layout: uic makes them through their QWidget*
// constructors, which are the "loaded from a layout file" initialisers with their own defaults.
#include "ui_KitLayout.h"

#include "UikitTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(KitLayout, ControlsMadeByUicTakeTheirLayoutDefaults)
{
    QWidget form;
    Ui::KitLayout layout;
    layout.setupUi(&form);

    EXPECT_EQ(layout.loginButton->font().pixelSize(), 12);
    EXPECT_EQ(layout.loginButton->geometry(), QRect(10, 10, 145, 30));
    EXPECT_EQ(layout.userField->cell().color_Border(), QColor(0, 0, 255));
    EXPECT_FALSE(layout.passwordField->color_Border().isValid());
    // The secure field takes the view's frame (sizes reach children once the form is shown).
    ASSERT_TRUE(uikittest::ShowExposed(form));
    EXPECT_EQ(layout.passwordField->psdEdit()->size(), QSize(200, 32));
    EXPECT_NE(layout.portField->formatter(), nullptr);
    EXPECT_EQ(layout.portField->validator(), layout.portField->formatter());
    EXPECT_EQ(layout.micButton->buttonState(), 1);
    EXPECT_EQ(layout.micButton->stateButtonType(), 1);
    // Only the layout file's combo box keeps its arrow pressed while the list is open.
    ASSERT_NE(layout.nickBox->delegate_Cmb(), nullptr);
    EXPECT_EQ(layout.nickBox->delegate_Cmb()->cell(), &layout.nickBox->cell());
    EXPECT_EQ(layout.spinner->angle(), 360);
    EXPECT_EQ(layout.spinner->subNumber(), 15);
    EXPECT_FALSE(layout.spinner->bAnimating());
}

} // namespace
