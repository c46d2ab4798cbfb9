// The picture buttons: the four-state button's title limit and state pictures, the picture
// button that fires on mouse-down, and the state-picture button's states.
#include "uikit/KitPainting.h"
#include "uikit/buttons/TQ4StateButton.h"
#include "uikit/buttons/TQImageButton.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/buttons/TQTextButton.h"
#include "uikit/text/KitText.h"

#include "UikitTestSupport.h"

#include "UiTestImages.h"
#include "platform/ui/PictureStore.h"

#include <QFontMetricsF>
#include <QSignalSpy>

#include <cmath>

namespace {

using uikittest::PixelOf;
using uikittest::SolidPicture;

// Four clearly different colours, one for each state, so a single pixel tells which picture the
// button is showing.
const QColor kNormal(0, 200, 0);
const QColor kHot(255, 200, 0);
const QColor kPress(200, 0, 200);
const QColor kDisable(90, 90, 90);

// The title width as the button measures it.
int TitleWidth(const QString& text)
{
    // The fraction is cut off, not rounded: 100.9 counts as 100. The font is SystemFont(12),
    // although a button made with a rectangle has a 14-pixel font of its own.
    return static_cast<int>(std::trunc(QFontMetricsF(uikit::SystemFont(12)).horizontalAdvance(text)));
}

// A title made of repeated letters that measures just at or just over a width.
QString TitleMeasuring(int atLeast, bool over)
{
    QString title;
    // Wide letters first, until the width is reached or passed; the second loop then corrects the
    // last step.
    while (TitleWidth(title) < atLeast)
        title += QLatin1Char('m');
    // If an m measured 11, ten of them would give 110. For "at most 100" one is chopped, leaving
    // 99. For "over" 110 is already enough; the narrow i is needed just when the letters land
    // exactly on the width.
    while (over ? TitleWidth(title) <= atLeast : TitleWidth(title) > atLeast)
    {
        if (over)
            title += QLatin1Char('i');
        else
            title.chop(1);
    }
    return title;
}

TEST(TQ4StateButton, SetTitleOnA145WideButtonLimitsItTo100)
{
    QWidget parent;
    parent.resize(300, 100);
    // The limit is the width less 45: 145 gives 100 here, and 46 gives 1 in the next test.
    TQ4StateButton button(QRectF(0, 0, 145, 30), &parent);
    ASSERT_EQ(button.width(), 145);

    const QString fits = TitleMeasuring(100, false);
    ASSERT_LE(TitleWidth(fits), 100);
    const QString tooLong = TitleMeasuring(100, true) + QStringLiteral(" and more words");
    ASSERT_GT(TitleWidth(tooLong), 100);

    struct Case
    {
        QString title;
        QString shown;
    };
    // The shortest prefix with "..." that measures 100 or more.
    QString expectedShort;
    // Counts up from the empty prefix and stops at the first that reaches the limit, so the shown
    // text may measure a little more than 100. Counting down would find a longer one.
    for (qsizetype n = 0; n < tooLong.size(); ++n)
        if (TitleWidth(tooLong.left(n) + "...") >= 100)
        {
            expectedShort = tooLong.left(n) + "...";
            break;
        }
    // Without a match the row for the long title would expect an empty text, so the test ends here
    // instead.
    ASSERT_FALSE(expectedShort.isEmpty());
    const Case cases[] = {
        {"Login", "Login"},
        {fits, fits},
        {tooLong, expectedShort},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        // One button takes the titles in turn, so the empty title at the end also shows that
        // nothing of the shortened one before it is left.
        button.setTitle(c.title);
        EXPECT_EQ(button.text(), c.shown) << c.title.toStdString();
        EXPECT_EQ(button.realTitle(), c.title);
        // The whole title, shown as its own characters however it reads.
        EXPECT_EQ(button.toolTip(), uikit::PlainToolTip(c.title));
    }
    // The shown prefix reaches the limit: one character fewer would not.
    EXPECT_GE(TitleWidth(expectedShort), 100);
    // The text ends in three dots, so taking off four characters removes the dots and the last
    // letter of the prefix; the dots are then put back.
    EXPECT_LT(TitleWidth(expectedShort.left(expectedShort.size() - 4) + "..."), 100);
}

TEST(TQ4StateButton, OnANarrowButtonTheDotsAloneReachTheLimit)
{
    QWidget parent;
    parent.resize(300, 100);
    // Width 46: the limit is 1, which "..." alone reaches.
    TQ4StateButton narrow(QRectF(0, 0, 46, 30), &parent);
    narrow.setTitle("Join the meeting");
    EXPECT_EQ(narrow.text(), "...");
    EXPECT_EQ(narrow.realTitle(), "Join the meeting");
}

// A button with flat pictures in a shown window. The pointer is parked at (150, 90), outside the
// button's 20 to 100 by 20 to 60, so a test does not begin with the hot picture.
class FourStateButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        button = new TQ4StateButton(QRectF(20, 20, 80, 40), &window);
        button->setImages(SolidPicture(kNormal), SolidPicture(kHot), SolidPicture(kPress), SolidPicture(kDisable));
        ASSERT_TRUE(uikittest::ShowExposed(window));
        QTest::mouseMove(&window, QPoint(150, 90));
    }
    // A corner pixel: the picture, never the title.
    QColor Shown() { return PixelOf(*button, QPoint(2, 2)); }

    QWidget window;
    TQ4StateButton* button = nullptr;
};

TEST_F(FourStateButtonTest, ShowsThePictureOfPointerPressAndDisabling)
{
    EXPECT_EQ(Shown(), kNormal);
    QTest::mouseMove(button, QPoint(40, 20));
    // The enter event comes through the event loop some time after the move. Reading the pixel
    // without waiting could still find the normal picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->cell().bMouseEnter(); }, 10000));
    EXPECT_EQ(Shown(), kHot);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(Shown(), kPress);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 20));
    // The pointer is still over the button, so releasing goes back to hot and not to normal.
    EXPECT_EQ(Shown(), kHot);
    QTest::mouseMove(&window, QPoint(150, 90));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->cell().bMouseEnter(); }, 10000));
    EXPECT_EQ(Shown(), kNormal);

    button->setEnabled(false);
    EXPECT_EQ(Shown(), kDisable);
    QTest::mouseMove(button, QPoint(40, 20));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(Shown(), kDisable);
    // Pairs the press above, so that no mouse button stays held for the tests that follow.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 20));
}

TEST_F(FourStateButtonTest, TheTitleIsDrawnInThePressedColourWhileHeld)
{
    // Black in every state: the title is then the one thing that gives light, and a change in
    // brightness cannot come from the picture.
    button->setImages(SolidPicture(Qt::black), SolidPicture(Qt::black), SolidPicture(Qt::black),
                      SolidPicture(Qt::black));
    // The second colour is invalid, and the pressed title then has the grey 128.
    button->setTitleColor(QColor(255, 0, 0), QColor());
    EXPECT_EQ(button->cell().color_Press(), QColor(128, 128, 128));
    button->setTitle("Go");
    const auto inkColour = [&] {
        const QImage image = button->grab().toImage();
        QColor brightest(Qt::black);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor c = image.pixelColor(x, y); c.lightness() > brightest.lightness())
                    brightest = c;
        return brightest;
    };
    // Antialiased glyphs cover few pixels whole: the brightest is near the colour.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
               std::abs(a.blue() - b.blue()) <= 8;
    };
    EXPECT_TRUE(near(inkColour(), QColor(255, 0, 0))) << inkColour().name().toStdString();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(near(inkColour(), QColor(128, 128, 128))) << inkColour().name().toStdString();
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 20));
}

TEST_F(FourStateButtonTest, TheKitsPicturesMatchTheirStoredScreenshots)
{
    platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
    // Takes the place of the fixture's 80 by 40 button with flat colours. The states below are
    // reached by real pointer events, and a screenshot is taken once its state is there.
    button->setGeometry(20, 20, 24, 24);
    button->setImages(store.Picture("img-titlebar-close-normal"), store.Picture("img-titlebar-close-hot"),
                      store.Picture("img-titlebar-close-press"), store.Picture("img-titlebar-close-disable"));
    const QString folder = uikittest::StoredImages();
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*button), folder, "4state-normal"));
    QTest::mouseMove(button, QPoint(12, 12));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->cell().bMouseEnter(); }, 10000));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*button), folder, "4state-hot"));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*button), folder, "4state-press"));
    // Released before disabling, so the last picture is that of a disabled button and not of one
    // held down.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(12, 12));
    button->setEnabled(false);
    EXPECT_TRUE(uitest::MatchesStoredImage(uitest::Grab(*button), folder, "4state-disable"));
}

TEST(TQ4StateButton, FontDependsOnHowItWasMade)
{
    QWidget parent;
    // Made with a parent alone, the font is 12 pixels; made with a rectangle, 14. Both buttons are
    // temporaries and are gone at the end of their line, before their parent.
    EXPECT_EQ(TQ4StateButton(&parent).font().pixelSize(), 12);
    EXPECT_EQ(TQ4StateButton(QRectF(0, 0, 10, 10), &parent).font().pixelSize(), 14);
}

class ImageButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        button = new TQImageButton(&window);
        button->setGeometry(20, 20, 40, 40);
        button->setImage(SolidPicture(kNormal), SolidPicture(kHot), SolidPicture(kPress), SolidPicture(kDisable));
        ASSERT_TRUE(uikittest::ShowExposed(window));
        QTest::mouseMove(&window, QPoint(150, 90));
    }

    QWidget window;
    TQImageButton* button = nullptr;
};

TEST_F(ImageButtonTest, FiresOnceOnMouseDownAndEndsNormalWhileHeld)
{
    QSignalSpy clicked(button, &TQImageButton::clicked);
    QTest::mouseMove(button, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->state() == TQImageButton::kHot; }, 10000));
    EXPECT_EQ(PixelOf(*button, QPoint(20, 20)), kHot);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    // The click is sent on the press. The state goes straight to normal although the pointer is
    // over the button and the mouse button is still down, and the release below adds no second
    // click.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button->state(), TQImageButton::kNormal);
    EXPECT_EQ(PixelOf(*button, QPoint(20, 20)), kNormal);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button->state(), TQImageButton::kNormal);
}

TEST_F(ImageButtonTest, ADisabledButtonIgnoresThePointerAndSendsNothing)
{
    QSignalSpy clicked(button, &TQImageButton::clicked);
    button->setBEnable(false);
    EXPECT_FALSE(button->bEnable());
    EXPECT_EQ(button->state(), TQImageButton::kDisabled);
    QTest::mouseMove(button, QPoint(20, 20));
    // A press and a release in one call; neither may send the signal or change the picture.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(PixelOf(*button, QPoint(20, 20)), kDisable);
    button->setBEnable(true);
    EXPECT_TRUE(button->bEnable());
    // Enabling gives the normal state, although the pointer was last moved onto the button.
    EXPECT_EQ(button->state(), TQImageButton::kNormal);
}

TEST_F(ImageButtonTest, NewPicturesShowTheNormalOneWhateverTheState)
{
    QTest::mouseMove(button, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->state() == TQImageButton::kHot; }, 10000));
    const QColor newNormal(10, 20, 30);
    button->setImage(SolidPicture(newNormal), QPixmap(), QPixmap(), QPixmap());
    // The state stays hot while the normal picture is drawn; the picture follows the state again
    // at the next change of state.
    EXPECT_EQ(button->state(), TQImageButton::kHot);
    EXPECT_EQ(PixelOf(*button, QPoint(20, 20)), newNormal);
    // The null pictures kept the earlier ones.
    button->setState(TQImageButton::kDisabled);
    EXPECT_EQ(PixelOf(*button, QPoint(20, 20)), kDisable);
    // Setting red answers white, so the answer is not the colour just set.
    EXPECT_EQ(button->setTextColor(Qt::red), QColor(Qt::white));
    EXPECT_EQ(button->textSize(), 13);
}

TEST(TQImageButton, ShowsItsPictureAtItsSizeInTheMiddleAndShrinksOnlyWhatDoesNotFit)
{
    // The last member is the rectangle the picture should cover, in the button's own coordinates.
    struct Row
    {
        QSize button;
        QSize picture;
        QRect shown;
    };
    // What fits is centred: an 8-wide picture on a 40-wide button starts at (40 - 8) / 2 = 16.
    // What does not fit is scaled by the smaller ratio: 40 by 40 on 20 by 40 is halved to 20 by 20
    // and starts at y (40 - 20) / 2 = 10.
    const Row rows[] = {
        {{40, 40}, {8, 8}, {16, 16, 8, 8}},
        // The tile's strip: half a tile wide, 24 high, a 24-point picture.
        {{100, 24}, {24, 24}, {38, 0, 24, 24}},
        {{30, 10}, {12, 6}, {9, 2, 12, 6}},
        // Too big: scaled down with its proportions kept.
        {{20, 40}, {40, 40}, {0, 10, 20, 20}},
        {{60, 20}, {20, 40}, {25, 0, 10, 20}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.button.width() << "x" << row.button.height() << " showing "
                                        << row.picture.width() << "x" << row.picture.height());
        QWidget window;
        window.resize(200, 100);
        auto* button = new TQImageButton(&window);
        button->setGeometry(QRect(QPoint(10, 10), row.button));
        // One picture for every state: the pointer, wherever earlier tests left it, changes nothing.
        const QPixmap picture = SolidPicture(kNormal, row.picture);
        button->setImage(picture, picture, picture, picture);
        ASSERT_TRUE(uikittest::ShowExposed(window));
        const QImage shot = uitest::Grab(*button);
        // The box around the pixels in the picture's colour gives place and size at once, so a
        // picture that is off centre or wrongly scaled fails alike.
        EXPECT_EQ(uitest::ColourBounds(shot, kNormal, 8), row.shown);
    }
}

class ImageStateButtonTest : public ::testing::Test
{
protected:
    QColor Shown() { return PixelOf(button, QPoint(5, 5)); }

    // It has no parent: the fixture owns it as a member, and each test starts with a new button
    // whose picture list is empty.
    TQImageStateButton button{QRectF(0, 0, 20, 20), nullptr};
    const QColor disabled{60, 60, 60};
    const QColor one{0, 0, 255};
    const QColor two{255, 0, 0};
};

TEST_F(ImageStateButtonTest, StatesOfATwoStateButton)
{
    // The pictures form a list indexed by state, with the disabled one at 0. Setting that one
    // answers its index, while adding a state answers the new length: 2 after state 1, 3 after
    // state 2.
    EXPECT_EQ(button.setDisableImage(SolidPicture(disabled)), 0);
    EXPECT_EQ(button.addStateImage(SolidPicture(one)), 2);
    EXPECT_EQ(button.addStateImage(SolidPicture(two)), 3);
    button.setStateButtonType(2);
    EXPECT_EQ(button.buttonState(), 1);
    EXPECT_EQ(Shown(), one);

    // The rows run in order on one button, so a step starts from the state the one before it left.
    // "answered" is the state before the call: going from 2 to 0 by way of 5 answers 2 and then 1.
    struct Step
    {
        qint64 set;
        qint64 answered;
        qint64 state;
        QColor shown;
        bool enabled;
    };
    const Step steps[] = {
        {2, 1, 2, two, true},       // picture 2
        {2, 2, 2, two, true},       // unchanged: answers the state itself
        {5, 2, 1, one, true},       // above the highest state: 1
        {0, 1, 0, disabled, false}, // disabled picture, state 0
        {-3, 0, 0, disabled, false},
        {2, 0, 2, two, true},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(button.setButtonState(step.set), step.answered) << step.set;
        EXPECT_EQ(button.buttonState(), step.state) << step.set;
        EXPECT_EQ(Shown(), step.shown) << step.set;
        // State 0 and being disabled go together: setting 0 or less disables the button, and
        // setting 2 from there enables it again.
        EXPECT_EQ(button.isEnabled(), step.enabled) << step.set;
    }

    // Enabling returns to state 1, not to the state before disabling.
    button.setEnabled(false);
    // Disabling through the widget's own call also puts the state to 0; it was 2 before.
    EXPECT_EQ(button.buttonState(), 0);
    EXPECT_EQ(Shown(), disabled);
    button.setEnabled(true);
    EXPECT_EQ(button.buttonState(), 1);
    EXPECT_EQ(Shown(), one);
}

TEST_F(ImageStateButtonTest, TheFirstPictureIsAlsoTheDisabledOne)
{
    // Without pictures there is no state to set, so the call answers -1.
    EXPECT_EQ(button.setButtonState(1), -1);
    // One call makes two entries: the first picture also fills index 0, the disabled one. That is
    // why the length is already 2.
    EXPECT_EQ(button.addStateImage(SolidPicture(one)), 2);
    EXPECT_EQ(button.imgs().size(), 2);
    button.setEnabled(false);
    EXPECT_EQ(Shown(), one);
}

TEST_F(ImageStateButtonTest, NullPicturesAnswerMinusOneAndChangeNothing)
{
    EXPECT_EQ(button.addStateImage(QPixmap()), -1);
    EXPECT_EQ(button.setDisableImage(QPixmap()), -1);
    EXPECT_TRUE(button.imgs().isEmpty());
    // The refused pictures left the list empty, so setting a state fails too and the button stays
    // in its first state, 1.
    EXPECT_EQ(button.setButtonState(2), -1);
    EXPECT_EQ(button.buttonState(), 1);
}

TEST_F(ImageStateButtonTest, SetStateImagePutsOrAppends)
{
    // The answer has two meanings: an index when the picture is put at the one asked for, and the
    // new length when it is added instead. Here the lengths go from 0 to 2, then 3, stay 3 for the
    // replacement, and end at 4.
    EXPECT_EQ(button.setStateImage(4, SolidPicture(one)), 2); // empty list: added
    EXPECT_EQ(button.setStateImage(2, SolidPicture(two)), 2); // appended at the length
    EXPECT_EQ(button.setStateImage(1, SolidPicture(two)), 1); // replaced
    EXPECT_EQ(button.setStateImage(9, SolidPicture(one)), 4); // past the length: added
    EXPECT_EQ(button.imgs().size(), 4);
    // A state without a picture shows nothing rather than reading past the list.
    button.setStateButtonType(9);
    // Nine states are allowed but the list has four entries. State 7 is accepted, and the answer
    // is the earlier state, 1.
    EXPECT_EQ(button.setButtonState(7), 1);
    EXPECT_TRUE(button.btnCell().img().isNull());
}

TEST(TQTextButtonCell, TitlePlacement)
{
    struct Case
    {
        QRectF rect;
        qreal fontSize;
        QRectF placed;
    };
    // In these rows a 30-high rectangle holds two whole 13s and places the title at 26, and a
    // 39-high one holds three and places it at 39. A rectangle no higher than the font size comes
    // back as it is, its own y included.
    const Case cases[] = {
        {{0, 0, 80, 30}, 13, {0, 26, 80, 13}},
        {{0, 0, 80, 13}, 13, {0, 0, 80, 13}},
        {{0, 5, 80, 12}, 13, {0, 5, 80, 12}},
        {{0, 0, 80, 39}, 13, {0, 39, 80, 13}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQTextButtonCell::TitleRect(c.rect, c.fontSize), c.placed);
}

} // namespace

namespace {

TEST(TQTextButton, CreatedInCodeItsTitleIsWhiteAndGreyWhilePressed)
{
    QWidget window;
    window.resize(200, 80);
    QPalette dark = window.palette();
    // A black window behind the button, so that the brightest pixel found below belongs to the
    // title; on a light window it would be the background.
    dark.setColor(QPalette::Window, Qt::black);
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    auto* button = new TQTextButton(QRectF(10, 10, 120, 40), &window);
    button->setText("Details");
    EXPECT_EQ(button->cell().color_Normal(), QColor(Qt::white));
    EXPECT_EQ(button->cell().color_Press(), QColor(128, 128, 128));
    ASSERT_TRUE(uikittest::ShowExposed(window));
    const auto brightest = [&] {
        const QImage image = button->grab().toImage();
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, image.pixelColor(x, y).lightness());
        return best;
    };
    // Antialiased strokes may not reach the full colour, so both checks leave some room: above 240
    // for white 255, and within 10 of the grey 128.
    EXPECT_GT(brightest(), 240);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_LT(std::abs(brightest() - 128), 10);
    QTest::mouseRelease(button, Qt::LeftButton);
}

} // namespace
