// The text controls: Enter handling of the chat's input box, the number formatter and field,
// and the password field's inner field.
#include "uikit/text/BRNumberField.h"
#include "uikit/text/BRNumberFormatter.h"
#include "uikit/text/TQPsdTextEdit.h"
#include "uikit/text/TQTextEdit.h"
#include "uikit/text/TQTextView.h"
#include "uikit/text/TQWidgetTextField.h"

#include "UikitTestSupport.h"

#include "CaptureLogMgr.h"
#include "platform/ui/Geometry.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QIntValidator>

#include <string>
#include <vector>

namespace {

// Both callbacks write to one list, so comparing it with a single entry also proves that the other
// callback stayed silent.
class RecordingTextViewDelegate final : public QObject, public TQTextViewDelegate
{
public:
    void onEnterKeyPress() override { calls.push_back("enter"); }
    void onShiftAndEnterKeyPress() override { calls.push_back("shift+enter"); }
    std::vector<std::string> calls;
};

class TextViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(300, 100);
        view.setTextViewDelegate(&delegate);
        ASSERT_TRUE(uikittest::ShowExposed(view));
        view.setFocus();
        view.setPlainText("hello");
        // setPlainText leaves the cursor at the start. Moved to the end, typed text follows
        // "hello" instead of preceding it.
        view.moveCursor(QTextCursor::End);
    }

    // Declared before the view and so destroyed after it: the view never outlives this delegate.
    // The test that needs a dead delegate makes its own.
    RecordingTextViewDelegate delegate;
    TQTextView view;
};

TEST_F(TextViewTest, EnterKeysGoToTheDelegateAndInsertNothing)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "enter"},
        {Qt::Key_Return, Qt::ShiftModifier, "shift+enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, "enter"},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, "shift+enter"},
        // Only Shift counts: Control or Alt with Return is a plain Enter.
        {Qt::Key_Return, Qt::ControlModifier, "enter"},
        {Qt::Key_Return, Qt::AltModifier, "enter"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so the comparison sees this key's call alone. The text is not
        // reset: a line break inserted by one case would fail the later ones as well.
        delegate.calls.clear();
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(delegate.calls, std::vector<std::string>{c.call}) << c.key << " " << c.modifiers;
        EXPECT_EQ(view.toPlainText(), "hello");
    }
}

TEST_F(TextViewTest, OtherKeysAreTyped)
{
    QTest::keyClicks(&view, " you");
    EXPECT_EQ(view.toPlainText(), "hello you");
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(TextViewTest, ReturnDuringACompositionGoesToThePlatform)
{
    // A preedit string with nothing committed: "ni" is shown as marked text while the user is
    // still choosing. Return then belongs to the input method, so the delegate must not take it as
    // a request to send.
    QInputMethodEvent composing("ni", {});
    QApplication::sendEvent(&view, &composing);
    ASSERT_TRUE(view.hasMarkedText());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(delegate.calls.empty());

    // The composition is committed; Return is the delegate's again.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("你"));
    QApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.hasMarkedText());
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"enter"});
}

TEST_F(TextViewTest, ADelegateThatIsGoneIsNotCalled)
{
    {
        // The inner scope destroys the delegate while the view still refers to it; the getter must
        // then give null.
        RecordingTextViewDelegate shortLived;
        view.setTextViewDelegate(&shortLived);
    }
    EXPECT_EQ(view.textViewDelegate(), nullptr);
    const QString before = view.toPlainText();
    QTest::keyClick(&view, Qt::Key_Return);
    // Return is swallowed even with no delegate to hear it: the text gains no line break.
    EXPECT_EQ(view.toPlainText(), before);
}

TEST(BRNumberFormatter, PartialStrings)
{
    BRNumberFormatter formatter;
    // The default limit is 2^63 - 1, the largest signed 64-bit value, although it is compared as
    // unsigned.
    EXPECT_EQ(formatter.max(), 9223372036854775807ULL);
    formatter.setMax(65535);
    // The selection is a range of the proposed string, not of the original: in "8x" with start 1
    // and length 1 it covers the x.
    struct Case
    {
        const char* original;
        const char* proposed;
        qsizetype selectionStart;
        qsizetype selectionLength;
        bool accepted;
    };
    // Two rules meet here. A proposal shorter than the original passes whatever it holds, as
    // "8080" to "a" does. One that grows must be a number whose integer part is at most 65535. The
    // overflow rows matter because 2^64 wraps to 0 in 64 bits and would then pass as a small
    // value.
    const Case cases[] = {
        {"", "8", 1, 0, true},
        {"80", "80a", 3, 0, false},        // a letter after digits: no longer a number
        {"80", "-80", 1, 0, false},        // negative: huge when compared unsigned
        {"6553", "65535", 5, 0, true},     // max itself
        {"6553", "65536", 5, 0, false},    // one over
        {"65536", "6553", 4, 0, true},     // deleting is always allowed
        {"8080", "a", 1, 0, true},         // replacing a selection without growing
        {"8080", "", 0, 0, true},
        {"80", "8 0", 2, 0, false},
        {"80", "80.5", 4, 0, true},        // a plain number; its integer part is compared
        {"8", "8x", 1, 1, false},          // the proposed selection holds a non-digit
        {"8", "89", 1, 1, true},
        {"1", "1" "00000000000000000000", 21, 0, false}, // beyond 64 bits
        {"1844674407370955161", "18446744073709551616", 20, 0, false}, // 2^64: one beyond
        {"", "+8", 2, 0, true},            // a sign is part of a number
        {"8", "8.", 2, 0, true},           // and so is a fraction with no digits yet
        {"5", ".5", 1, 0, false},          // but not a fraction without its integer
        {"8.5", "8.5.", 4, 0, false},
        {"", "-", 1, 0, false},
        {"8", "8\u0663", 2, 0, false},   // a digit of another script is no digit of this number
    };
    // The rows read original first, but the call takes the proposed string first and the original
    // last.
    for (const Case& c : cases)
        EXPECT_EQ(formatter.isPartialStringValid(c.proposed, c.selectionStart, c.selectionLength, c.original),
                  c.accepted)
            << c.original << " -> " << c.proposed;
}

class NumberFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 60);
        field = new BRNumberField(QRectF(10, 10, 120, 24), &window);
        ASSERT_TRUE(uikittest::ShowExposed(window));
        field->setFocus();
    }

    QWidget window;
    BRNumberField* field = nullptr;
};

TEST_F(NumberFieldTest, TypingIsCheckedByTheFormatter)
{
    field->setMax(65535);
    QTest::keyClicks(field, "6553");
    // A 6 would make 65536, one over the limit, so the key is dropped and the text stays. The 5
    // that follows makes 65535, which is still allowed.
    QTest::keyClick(field, Qt::Key_6);
    EXPECT_EQ(field->text(), "6553");
    QTest::keyClick(field, Qt::Key_5);
    EXPECT_EQ(field->text(), "65535");
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), "65535");
    // The same check holds at the front of the text: a minus there would make "-65535", which is
    // refused.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Minus);
    EXPECT_EQ(field->text(), "65535");
    QTest::keyClick(field, Qt::Key_End);
    // Deleting goes from five characters to four, and a shorter text is accepted.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "6553");
    // Replacing everything with one character is allowed.
    field->selectAll();
    // Four characters become one, so the shrinking rule lets even a letter in, as with "8080" to
    // "a" in the formatter's test.
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(field->text(), "x");
}

TEST_F(NumberFieldTest, TakesNoInputMethodText)
{
    EXPECT_FALSE(field->testAttribute(Qt::WA_InputMethodEnabled));
    // The attribute only keeps the platform from offering composed text. The event is sent
    // straight to the field to show that full-width digits are refused even when they do arrive.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("８０"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->text(), "");
}

TEST_F(NumberFieldTest, RefusesAnotherFormatterAndLogsIt)
{
    // The capture has to exist before setFormatter is called, or the message would be missed.
    frametest::CaptureLogMgr log;
    BRNumberFormatter* const formatter = field->formatter();
    QIntValidator other;
    field->setFormatter(&other);
    EXPECT_EQ(field->formatter(), formatter);
    // The formatter is also the line edit's validator. Both getters are checked, since a change to
    // just one would leave typing checked by a different object than formatter() reports.
    EXPECT_EQ(field->validator(), formatter);
    EXPECT_EQ(log.Count("Can't change formatter"), 1u);
}

TEST(TQPsdTextEdit, CreatedInCodeTheSecureFieldSitsAtFiveFive)
{
    QWidget parent;
    parent.resize(300, 100);
    TQPsdTextEdit password(QRectF(20, 20, 200, 32), &parent);
    QLineEdit* field = password.psdEdit();
    ASSERT_NE(field, nullptr);
    // In the 200 by 32 control the field leaves 5 at the left and 2 at the right, 200 - 5 - 2 =
    // 193, and 5 both above and below, 32 - 5 - 5 = 22.
    EXPECT_EQ(platform::ui::Frame(*field), QRectF(5, 5, 193, 22));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(password.color_Border(), QColor(0, 0, 255));

    password.setStringValue("secret");
    // Password echo hides the characters on screen only; stringValue returns them as they were
    // set.
    EXPECT_EQ(password.stringValue(), "secret");
    password.setPlaceholderString("Password");
    EXPECT_EQ(field->placeholderText(), "Password");
}

TEST(TQPsdTextEdit, LoadedFromALayoutItHasNoBorderColourUntilSet)
{
    QWidget parent;
    // The constructor without a rectangle leaves the border colour invalid, where the one with a
    // rectangle starts with blue. Code that uses this one has to set the colour itself.
    TQPsdTextEdit password(&parent);
    EXPECT_FALSE(password.color_Border().isValid());
    password.setBorderColor(Qt::red);
    EXPECT_EQ(password.color_Border(), QColor(Qt::red));
}

TEST(TQTextEdit, DrawsItsBorderInTheCellsColourWithRoundedCorners)
{
    QWidget window;
    window.resize(200, 60);
    auto* edit = new TQTextEdit(&window);
    edit->setGeometry(10, 10, 150, 30);
    // Blue is the cell's default. Setting red afterwards makes the grabbed picture depend on the
    // setter rather than on the default.
    EXPECT_EQ(edit->cell().color_Border(), QColor(0, 0, 255));
    edit->setBorderColor(QColor(255, 0, 0));
    ASSERT_TRUE(uikittest::ShowExposed(window));
    const QImage image = edit->grab().toImage();
    // The left edge's middle is border; the corner outside the rounding is not.
    EXPECT_EQ(image.pixelColor(0, 15).red(), 255);
    EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(0, 15));
    // The text starts 5 from the left and 10 from the top; the right and bottom margins are 0.
    EXPECT_EQ(edit->textMargins(), QMargins(5, 10, 0, 0));
}

TEST(TQWidgetTextField, UsesTheWholeBoundsForItsText)
{
    // Neither shown nor given a parent: the margins are already 0 after construction, unlike the 5
    // and 10 of TQTextEdit.
    TQWidgetTextField field;
    EXPECT_EQ(field.textMargins(), QMargins(0, 0, 0, 0));
}

} // namespace
