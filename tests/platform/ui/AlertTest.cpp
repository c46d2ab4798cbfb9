// Alerts and sheets: button codes, style and texts, and where a sheet attaches.
#include "platform/ui/Alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using platform::ui::Alert;
using platform::ui::AlertStyle;

// The text must match exactly, including any mnemonic ampersand, and null means no such button.
QAbstractButton* ButtonTitled(QWidget& dialog, const QString& title)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setGeometry(200, 150, 640, 400);
        window.show();
        // The position tests compare global coordinates, which are settled only once the window is
        // on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    Alert ThreeButtons() const
    {
        Alert alert;
        alert.messageText = "Leave the room?";
        alert.informativeText = "The meeting goes on without you.";
        alert.buttons = {"Leave", "Stay", "Ask later"};
        return alert;
    }

    QWidget window;
};

TEST_F(AlertTest, ButtonsAnswerFromOneThousandInTheOrderAdded)
{
    for (int i = 0; i < 3; ++i)
    {
        const Alert alert = ThreeButtons();
        int code = 0;
        // The handler writes to a local of this pass, so the sheet has to be gone before the pass
        // ends; the wait at the bottom sees to that. QPointer turns null when the dialog is
        // deleted.
        QPointer<QDialog> sheet = platform::ui::BeginSheet(alert, window, [&](int answer) { code = answer; });
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        QAbstractButton* button = ButtonTitled(*sheet, alert.buttons[i]);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // Checked straight after the click, so the handler must have run by the time the click
        // returns. "Leave" gives 1000, "Stay" 1001 and "Ask later" 1002.
        EXPECT_EQ(code, 1000 + i);
        // The sheet deletes itself once answered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
    }
}

TEST_F(AlertTest, ShowsTheStyleAndBothTexts)
{
    Alert alert = ThreeButtons();
    alert.style = AlertStyle::Warning;
    // A null handler is allowed for a caller that does not need the answer.
    QPointer<QDialog> sheet = platform::ui::BeginSheet(alert, window, nullptr);
    auto* box = qobject_cast<QMessageBox*>(sheet.data());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), alert.messageText);
    EXPECT_EQ(box->informativeText(), alert.informativeText);
    box->close();
}

// A short message still gives the window manager room for the whole title beside its buttons.
TEST_F(AlertTest, AShortMessageLeavesRoomForTheTitle)
{
    Alert alert;
    alert.informativeText = "No.";
    QPointer<QDialog> sheet = platform::ui::BeginSheet(alert, window, nullptr);
    ASSERT_TRUE(sheet);
    const QString title = QGuiApplication::applicationDisplayName();
    EXPECT_GE(sheet->width(), 300);
    // The width has to follow the title: one 250 pixels wide needs a sheet of at least 410, while
    // a very short one still gets the 300 above.
    EXPECT_GE(sheet->width(), sheet->fontMetrics().horizontalAdvance(title) + 160);
    sheet->close();
}

// Answers a fixed rectangle whatever it is proposed, and remembers the proposal.
class FixedPositioner final : public QObject, public platform::ui::ISheetPositioner
{
public:
    // Both rectangles are in the window's y-up coordinates, with y counted from the bottom of the
    // content.
    QRectF willPositionSheet(QWidget&, QWidget&, const QRectF& proposedRect) override
    {
        proposed = proposedRect;
        return answer;
    }
    QRectF answer;
    QRectF proposed;
};

TEST_F(AlertTest, ASheetHangsFromTheRectangleItsWindowsPositionerAnswers)
{
    FixedPositioner positioner;
    positioner.answer = QRectF(0, 300, 640, 0);
    platform::ui::SetSheetPositioner(window, &positioner);

    QPointer<QDialog> sheet = platform::ui::BeginSheet(ThreeButtons(), window, nullptr);
    // The proposal is a line of no height along the top edge: y-up 400 in a content 400 high, over
    // the full width of 640.
    EXPECT_EQ(positioner.proposed, QRectF(0, 400, 640, 0));
    // y-up 300 in a 400-high content is 100 below its top edge; centred on the width.
    EXPECT_EQ(sheet->pos().y(), window.mapToGlobal(QPoint(0, 100)).y());
    // A sheet 300 wide, for example, starts at (640 - 300) / 2 = 170 from the window's left edge.
    EXPECT_EQ(sheet->pos().x(), window.mapToGlobal(QPoint(qRound((640 - sheet->width()) / 2.0), 0)).x());
    sheet->close();
}

TEST_F(AlertTest, APositionerThatIsGoneLeavesTheProposal)
{
    auto* positioner = new FixedPositioner;
    positioner->answer = QRectF(0, 300, 640, 0);
    platform::ui::SetSheetPositioner(window, positioner);
    delete positioner;
    // The window must notice the deletion by itself, since nobody reset the positioner.
    // FixedPositioner is a QObject, whose end can be tracked.
    EXPECT_EQ(platform::ui::SheetPositioner(window), nullptr);

    QPointer<QDialog> sheet = platform::ui::BeginSheet(ThreeButtons(), window, nullptr);
    // With no positioner left the sheet hangs from the top edge of the content, at 0 and not at
    // the 100 that the deleted one would have given.
    EXPECT_EQ(sheet->pos().y(), window.mapToGlobal(QPoint(0, 0)).y());
    sheet->close();
}

TEST_F(AlertTest, RunModalAnswersTheButtonPressed)
{
    const Alert alert = ThreeButtons();
    // Queued beforehand because RunModal does not return until the alert is answered; the click
    // runs from the event loop that RunModal spins.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QTest::mouseClick(ButtonTitled(*modal, "Ask later"), Qt::LeftButton);
    });
    EXPECT_EQ(platform::ui::RunModal(alert, &window), 1002);
}

} // namespace
