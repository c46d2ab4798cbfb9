// The combo box: where its text, editor and arrow go, the arrow pressed while the list is open
// (only with the layout file's delegate), and screenshots of it open and closed.
#include "uikit/lists/TQComboBox.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/Geometry.h"

#include <QAbstractItemView>
#include <QLineEdit>

namespace combotest {

using uikittest::PixelOf;
using uikittest::SolidPicture;

const QColor kArrowClosed(0, 120, 200);
const QColor kArrowOpen(220, 60, 0);

class ComboBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        combo = new TQComboBox(&window);
        combo->setGeometry(20, 20, 200, 30);
        combo->addItems({"alice", "bob", "carol"});
    }
    void UseSolidArrows(TQComboBox& box)
    {
        box.cell().setImg_Btn_Normal(SolidPicture(kArrowClosed));
        box.cell().setImg_Btn_Press(SolidPicture(kArrowOpen));
    }
    // A pixel in the middle of the arrow.
    QColor Arrow(TQComboBox& box) { return PixelOf(box, QPoint(box.width() - 11, 15)); }
    bool ListShown(TQComboBox& box) { return box.view() && box.view()->isVisible(); }

    QWidget window;
    TQComboBox* combo = nullptr;
};

TEST_F(ComboBoxTest, ThirtyHighTheTextEditorAndArrowStandWhereTheCellSays)
{
    const TQComboBoxCell& cell = combo->cell();
    EXPECT_EQ(cell.int_BtnWidth(), 20);
    EXPECT_EQ(cell.color_Border(), QColor(Qt::black));
    EXPECT_EQ(cell.int_BorderWidth(), 1);
    EXPECT_EQ(cell.int_MarginLeft(), 5);
    EXPECT_EQ(cell.int_EditHeight(), 24);
    EXPECT_FALSE(cell.b_IsPopup());
    EXPECT_FALSE(cell.img_Btn_Normal().isNull());
    EXPECT_FALSE(cell.img_Btn_Press().isNull());

    const QSizeF bounds(200, 30);
    EXPECT_EQ(cell.textRect(bounds), QRectF(5, 3, 173, 24));
    EXPECT_EQ(cell.editorRect(bounds), QRectF(5, 1, 173, 27));
    EXPECT_EQ(cell.arrowRect(bounds), QRectF(179, 0, 20, 30));

    // An editable box's editor takes the editor's place: y-up 1 is Qt's row 2 in 30.
    combo->setEditable(true);
    ASSERT_TRUE(uikittest::ShowExposed(window));
    ASSERT_NE(combo->lineEdit(), nullptr);
    EXPECT_EQ(combo->lineEdit()->geometry(), QRect(5, 2, 173, 27));
    combo->resize(240, 30);
    EXPECT_EQ(combo->lineEdit()->geometry(), QRect(5, 2, 213, 27));

    // Made editable while on show.
    TQComboBox later(&window);
    later.setGeometry(20, 100, 200, 30);
    later.show();
    later.setEditable(true);
    ASSERT_NE(later.lineEdit(), nullptr);
    EXPECT_EQ(later.lineEdit()->geometry(), QRect(5, 2, 173, 27));
}

TEST_F(ComboBoxTest, TheBorderIsAThinRoundedLineInTheCellsColour)
{
    UseSolidArrows(*combo);
    combo->setBorderColor(QColor(255, 0, 0));
    EXPECT_EQ(combo->cell().color_Border(), QColor(255, 0, 0));
    const QImage image = uitest::Grab(*combo);
    // Along the straight top edge, and not in the rounded corner's outside.
    const QColor top = image.pixelColor(100, 0);
    // Half a pixel of the thinnest line falls outside the box: the row is tinted, not solid.
    EXPECT_GT(top.red() - top.green(), 60);
    EXPECT_NE(image.pixelColor(0, 0), QColor(255, 0, 0));
    // The arrow: from x = W - 21, 20 wide.
    EXPECT_EQ(image.pixelColor(179 + 10, 15), kArrowClosed);
    EXPECT_NE(image.pixelColor(177, 15), kArrowClosed);
}

TEST_F(ComboBoxTest, TheArrowShowsPressedWhileTheListIsOpen)
{
    UseSolidArrows(*combo);
    ASSERT_NE(combo->delegate_Cmb(), nullptr);
    EXPECT_EQ(combo->delegate_Cmb()->cell(), &combo->cell());
    ASSERT_TRUE(uikittest::ShowExposed(window));
    EXPECT_EQ(Arrow(*combo), kArrowClosed);

    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListShown(*combo); }, 10000));
    EXPECT_TRUE(combo->cell().b_IsPopup());
    EXPECT_EQ(Arrow(*combo), kArrowOpen);
    combo->hidePopup();
    EXPECT_FALSE(combo->cell().b_IsPopup());
    EXPECT_EQ(Arrow(*combo), kArrowClosed);

    // Closed by the user on the list itself.
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListShown(*combo); }, 10000));
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ListShown(*combo); }, 10000));
    EXPECT_FALSE(combo->cell().b_IsPopup());
}

TEST_F(ComboBoxTest, MadeInCodeItHasNoDelegateAndTheArrowStaysUp)
{
    TQComboBox made(QRectF(20, 100, 200, 30), &window);
    made.addItems({"one", "two"});
    UseSolidArrows(made);
    EXPECT_EQ(made.delegate_Cmb(), nullptr);
    EXPECT_EQ(made.geometry(), QRect(20, 70, 200, 30));
    ASSERT_TRUE(uikittest::ShowExposed(window));
    made.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListShown(made); }, 10000));
    EXPECT_FALSE(made.cell().b_IsPopup());
    EXPECT_EQ(Arrow(made), kArrowClosed);
    made.hidePopup();
}

TEST_F(ComboBoxTest, MatchesItsStoredPicturesOpenAndClosed)
{
    ASSERT_TRUE(uikittest::ShowExposed(window));
    const QString folder = uikittest::StoredImages();
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*combo), folder, "combo-closed"));
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListShown(*combo); }, 10000));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*combo), folder, "combo-open"));
    combo->hidePopup();
    // The two pictures of the arrow differ, so the screenshots tell open from closed.
    EXPECT_NE(combo->cell().img_Btn_Normal().toImage(), combo->cell().img_Btn_Press().toImage());
}

} // namespace combotest
