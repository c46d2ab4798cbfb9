// The page view's display: the remote pointer indicator, the zoom (and the zoom values it
// ignores), and saving the page as a PNG picture through the save panel.
#include "PageItemViewFixture.h"
#include "UiTestImages.h"
#include "WhiteboardTestHome.h"

#include "platform/ui/NotificationCenter.h"
#include "PanelAnswerer.h"
#include "platform/ui/OpenPanel.h"

#include <QFile>
#include <QImage>

#include <cmath>
#include <limits>

namespace {

using namespace pageviewtest;
using platform::ui::kModalResponseCancel;
using platform::ui::kModalResponseOK;

using SaveAnswerer = wbtestpanels::Answerer;

// Draws the page view in a temporary setting where the answerer takes the save panel's place: it
// counts the panels and keeps the last one, and the test gives the user's answer through Finish().
class DisplayTest : public PageViewTest
{
protected:
    // The page of the stored picture: a few shapes over a pale page.
    void FillPage()
    {
        view->setBKColor(QColor(250, 250, 240));
        auto rect = Numbered(kTypeRect, 1, Box(100, 100, 300, 200));
        // The cast is valid only because the shape was made with kTypeRect; the line below depends
        // on kTypeBeeLine in the same way.
        static_cast<WBRectGraphics&>(*rect).m_point_color = Qt::blue;
        static_cast<WBRectGraphics&>(*rect).m_point_width = 4;
        auto line = Numbered(kTypeBeeLine, 2, {{50, 700}, {950, 60}});
        static_cast<WBBeeLineGraphics&>(*line).m_point_color = Qt::red;
        static_cast<WBBeeLineGraphics&>(*line).m_point_width = 6;
        view->setPageData({rect, line});
    }
    // A save as the owner asks for it: the flag, then a draw.
    void AskToSave()
    {
        view->setSavingWB(true);
        view->repaint();
        QCoreApplication::processEvents();
    }
    QString SaveLog() const { return home.Documents() + QStringLiteral("/SaveWB.log"); }

    WhiteboardTestHome home;
    SaveAnswerer answerer;
    // Refers to the answerer, so it is declared after it and destroyed before it.
    platform::ui::ScopedOpenPanelPresenter scope{answerer};
};

TEST_F(DisplayTest, TheIndicatorIsHiddenByARightChangeAndShownAgainByTheNextPosition)
{
    EXPECT_FALSE(view->imgIndicator()->isVisible());
    // Until a position comes, the indicator waits outside the page's visible part.
    EXPECT_EQ(view->imgIndicator()->geometry(), QRect(-100, -100, 12, 12));
    view->setIndicator({100, 50});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->imgIndicator()->isVisible());
    // The position is the indicator's centre: 100 - 12 / 2 = 94 and 50 - 6 = 44.
    EXPECT_EQ(view->imgIndicator()->geometry(), QRect(94, 44, 12, 12));

    platform::ui::NotificationCenter::Default().Post(QStringLiteral("userRightChangeNotification"), nullptr,
                                                     {{QStringLiteral("object"), true}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->imgIndicator()->isVisible());

    Zoom(2.0);
    view->setIndicator({30, 40});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->imgIndicator()->isVisible());
    EXPECT_EQ(view->pIndicator(), QPointF(30, 40));
    // In page units: it grows with the zoom.
    EXPECT_EQ(view->imgIndicator()->geometry(), QRect(48, 68, 24, 24));
}

TEST_F(DisplayTest, TheSameZoomTwiceAndZoomsThatAreNotAboveZeroChangeNothing)
{
    FillPage();
    view->resize(800, 600);
    Zoom(2.0);
    const QImage atTwo = uitest::Grab(*view);
    EXPECT_EQ(view->pageBounds(), QRectF(0, 0, 400, 300));
    // The repeated 2.0 shows that a zoom is not multiplied onto the one in force, which would give
    // 4 and bounds of 200 x 150. Infinity is above zero and is ignored all the same.
    for (const double ignored : {2.0, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(ignored);
        Zoom(ignored);
        EXPECT_EQ(view->scale(), 2.0);
        EXPECT_EQ(view->lastScale(), 2.0);
        EXPECT_EQ(view->pageBounds(), QRectF(0, 0, 400, 300));
        // The picture is compared as well, since a drawing scaled twice could leave the numbers
        // above unchanged.
        EXPECT_EQ(uitest::Grab(*view), atTwo);
    }
}

TEST_F(DisplayTest, APageAtZoomTwoSavesAPictureOfItsPageSizeOnce)
{
    view->resize(2000, 1600);
    Zoom(2.0);
    FillPage();
    QCoreApplication::processEvents();
    AskToSave();
    ASSERT_EQ(answerer.presented, 1);
    const platform::ui::OpenPanel& panel = *answerer.last;
    ASSERT_TRUE(panel.saveOptions().has_value());
    EXPECT_EQ(panel.saveOptions()->nameFieldStringValue, QStringLiteral("WhiteBoard"));
    EXPECT_EQ(panel.saveOptions()->message, QStringLiteral("Choose the path to save the document"));
    EXPECT_EQ(panel.saveOptions()->allowedFileTypes, QStringList{QStringLiteral("png")});

    const QString path = home.Documents() + QStringLiteral("/page.png");
    // The file is read right after this call, so the picture must be written by the time Finish()
    // returns.
    answerer.last->Finish(kModalResponseOK, {path});
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    // The view's 2000 x 1600 divided by the zoom of 2: the picture has the page's size, not the
    // screen's.
    EXPECT_EQ(saved.size(), QSize(1000, 800));
    // Converted to one fixed format, so that the comparison does not hang on the format the PNG
    // reader chose.
    EXPECT_TRUE(uitest::MatchesStoredImage(saved.convertToFormat(QImage::Format_ARGB32),
                                           qEnvironmentVariable("KES_UI_IMAGE_DIR"), QStringLiteral("page-view-saved")));
    // Drawing again saves nothing more.
    view->repaint();
    QCoreApplication::processEvents();
    // The first draw used the saving flag up; without that, each repaint would open another panel.
    EXPECT_EQ(answerer.presented, 1);
    EXPECT_FALSE(QFile::exists(SaveLog()));
}

TEST_F(DisplayTest, ACancelledSaveWritesNothingAndAFailedWriteIsLogged)
{
    FillPage();
    AskToSave();
    ASSERT_EQ(answerer.presented, 1);
    // A path comes with the cancel too, so it is the answer and not a missing path that must stop
    // the write.
    answerer.last->Finish(kModalResponseCancel, {home.Documents() + QStringLiteral("/page.png")});
    EXPECT_FALSE(QFile::exists(home.Documents() + QStringLiteral("/page.png")));
    EXPECT_FALSE(QFile::exists(SaveLog()));

    AskToSave();
    // A cancelled save does not block the next one: setting the flag again brings a second panel.
    ASSERT_EQ(answerer.presented, 2);
    // The folder does not exist, so the write is bound to fail.
    answerer.last->Finish(kModalResponseOK, {home.Documents() + QStringLiteral("/no such folder/page.png")});
    QFile log(SaveLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(line.contains(QStringLiteral("save local photo failed! "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1Char('\n')));
}

} // namespace
