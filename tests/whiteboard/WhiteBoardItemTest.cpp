// The whiteboard tab item on the test display, driven with QTest on its real widgets: the zoom
// it opens with, its page and background menus, the notifications of the user's choices, and
// the order of the shapes of a page as the room and the user change them.
#include "PaletteFixture.h"

#include "platform/ui/NotificationCenter.h"
#include "whiteboard/views/TQViewWhiteBoardItemCtrl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>

namespace {

using namespace whiteboard;

class WhiteBoardItemTest : public palettetest::PaletteTest
{
protected:
    void TearDown() override
    {
        observations.clear();
        item.reset();
        host.reset();
        PaletteTest::TearDown();
    }

    // An item of a three-page 640 x 480 board opened at that zoom, on screen in a 1000 x 700 area.
    void Open(int zoom, int pages = 3)
    {
        item = TQViewWhiteBoardItemCtrl::initWithWBID(0x42, QSizeF(640, 480), pages, 1, zoom, QString(), 0,
                                                      std::nullopt, QPointF());
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        item->view()->setParent(host.get());
        item->view()->setGeometry(host->rect());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Records the notifications of that name as "key=value" of their second key.
    void Watch(const char* name, const char* key)
    {
        observations.push_back(platform::ui::NotificationCenter::Default().Observe(
            QLatin1String(name), nullptr, [this, key](const platform::ui::Notification& note) {
                EXPECT_EQ(note.userInfo.value(QStringLiteral("dwWBID")).toUInt(), 0x42u);
                posted.append(QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(note.userInfo.value(QLatin1String(key)).toInt()));
            }));
    }
    // The user opens the pop-up and picks the item of that tag with the keys.
    static void Choose(QComboBox* menu, qint64 tag)
    {
        const int index = menu->findData(QVariant::fromValue(tag));
        ASSERT_GE(index, 0) << tag;
        QTest::mouseClick(menu, Qt::LeftButton);
        QAbstractItemView* list = menu->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        Settle();
        ASSERT_EQ(menu->currentIndex(), index);
    }
    static qint64 SelectedTag(QComboBox* menu) { return menu->currentData().toLongLong(); }
    QStringList Ids(int page) const
    {
        QStringList ids;
        for (const auto& shape : item->model()->pageList(page))
            ids.append(QString::number(shape->m_id));
        return ids;
    }
    static std::shared_ptr<WBGraphicsObj> Rect(quint32 id, double x, double y)
    {
        auto rect = std::make_shared<WBRectGraphics>();
        rect->m_id = id;
        rect->m_obj_type = kTypeRect;
        rect->m_point = {{x, y}, {x + 40, y + 40}};
        return rect;
    }

    std::unique_ptr<QWidget> host;
    std::shared_ptr<TQViewWhiteBoardItemCtrl> item;
    std::vector<platform::ui::Observation> observations;
    QStringList posted;
};

TEST_F(WhiteBoardItemTest, TheOpeningZoomSelectsItsItemAndAnyOtherLeavesTheFullSize)
{
    const struct Row
    {
        int zoom;
        qint64 tag;
    } rows[] = {{-2, 8}, {-1, 7}, {150, 2}, {25, 6}, {0, 3}, {-5, 3}};
    for (const Row& row : rows)
    {
        Open(row.zoom);
        EXPECT_EQ(SelectedTag(item->popBtn_Scale()), row.tag) << row.zoom;
        item.reset();
        host.reset();
    }
}

TEST_F(WhiteBoardItemTest, AutoSizeFitsThePageAndChoosingItAgainAnnouncesMinusTwo)
{
    // The whole page is visible and touches the area's edges across or down.
    const auto fits = [this] {
        const QSize page = item->containerView()->view_Page()->size();
        const QSize area = item->containerView()->scrollView_WB()->maximumViewportSize();
        return page.width() <= area.width() && page.height() <= area.height() &&
               (std::abs(page.width() - area.width()) <= 1 || std::abs(page.height() - area.height()) <= 1);
    };
    Open(-2);
    EXPECT_TRUE(fits());

    Watch("userSetScaleForWBPageNotification", "nZoom");
    Choose(item->popBtn_Scale(), 1);
    EXPECT_EQ(item->containerView()->view_Page()->width(), 1280);
    Choose(item->popBtn_Scale(), 8);
    EXPECT_EQ(posted, (QStringList{"nZoom=200", "nZoom=-2"}));
    // Back from 200 % the page is whole again (the area may still count the scrollers).
    const QSize page = item->containerView()->view_Page()->size();
    EXPECT_LT(page.width(), 1000);
    EXPECT_LT(page.height(), 700);
    EXPECT_NEAR(page.width() * 3.0 / 4.0, page.height(), 2);
}

TEST_F(WhiteBoardItemTest, PagesAreListedFromTheLastWithTheFirstSelectedAndTheMenuDisabled)
{
    Open(100);
    QComboBox* pages = item->popBtn_Page();
    ASSERT_EQ(pages->count(), 3);
    QStringList titles;
    for (int i = 0; i < pages->count(); ++i)
        titles.append(pages->itemText(i));
    EXPECT_EQ(titles, (QStringList{"Page 3", "Page 2", "Page 1"}));
    EXPECT_EQ(SelectedTag(pages), 1);
    EXPECT_FALSE(pages->isEnabled());

    // Once the data area enables it, a page choice shows that page and is announced.
    item->UpdateWBBtnPage(true);
    EXPECT_TRUE(pages->isEnabled());
    Watch("userSetCurPageIndexWBNotification", "nPage");
    Choose(pages, 2);
    EXPECT_EQ(item->nCurPage(), 2);
    EXPECT_EQ(posted, QStringList{"nPage=2"});
}

TEST_F(WhiteBoardItemTest, BackgroundItemFourPaintsThePageAndAnnouncesIndexThree)
{
    Open(100);
    Watch("userSetBKColorForWBPageNotification", "nColor");
    Choose(item->popBtn_BackgroundColor(), 4);
    EXPECT_EQ(posted, QStringList{"nColor=3"});
    WBPageItemView* page = item->containerView()->view_Page();
    QTRY_COMPARE(page->grab().toImage().pixelColor(5, 5), QColor(225, 243, 250));

    // A colour outside the table reaches the page but selects nothing.
    EXPECT_TRUE(item->setBackGroundColor(QColor(1, 2, 3)));
    EXPECT_EQ(SelectedTag(item->popBtn_BackgroundColor()), 4);
    QTRY_COMPARE(page->grab().toImage().pixelColor(5, 5), QColor(1, 2, 3));
}

TEST_F(WhiteBoardItemTest, ARemoteChangeMovesAShapeToTheEndAndALocalOneKeepsItsPlace)
{
    Open(100);
    int sent = 0;
    item->setModifyObjectBlock([&](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>&) {
        EXPECT_EQ(id, 0x42u);
        EXPECT_EQ(page, 1);
        ++sent;
    });
    item->onDraw(Rect(1, 50, 50), 1);
    item->onDraw(Rect(2, 200, 50), 1);
    item->onDraw(Rect(3, 350, 50), 1);
    item->onDraw(Rect(9, 50, 50), 2);
    Settle();
    EXPECT_EQ(Ids(1), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Ids(2), QStringList{"9"});

    // The user drags shape 1 with the select tool: it is sent, and stays first.
    WBPageItemView* page = item->containerView()->view_Page();
    palette->setObjectType(kToolSelect);
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mouseMove(page, QPoint(70, 70));
    QTest::mouseMove(page, QPoint(80, 90));
    QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(80, 90));
    Settle();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(Ids(1), (QStringList{"1", "2", "3"}));

    // The room's version of shape 1 goes last; a page picture goes first.
    item->onDraw(Rect(1, 70, 80), 1);
    EXPECT_EQ(Ids(1), (QStringList{"2", "3", "1"}));
    auto picture = std::make_shared<WBPictureGraphics>();
    picture->m_id = 0;
    picture->m_zIndex = 0;
    item->onDraw(picture, 1);
    EXPECT_EQ(Ids(1), (QStringList{"0", "2", "3", "1"}));

    // A deletion of an unknown id changes nothing; a known one leaves the list.
    item->onDelete(77, 1);
    item->onDelete(3, 1);
    EXPECT_EQ(Ids(1), (QStringList{"0", "2", "1"}));
    Settle();
    EXPECT_EQ(page->pageObjs().size(), 3);
}

TEST_F(WhiteBoardItemTest, ValuesArrivingBeforeTheViewApplyWhenItLoads)
{
    item = TQViewWhiteBoardItemCtrl::initWithWBID(0x42, QSizeF(640, 480), 3, 1, 100, QString(), 0, std::nullopt,
                                                  QPointF());
    EXPECT_FALSE(item->setBackGroundColor(QColor(250, 235, 250)));
    item->onDraw(Rect(5, 10, 10), 1);
    item->onDraw(Rect(6, 10, 10), 2);
    host = std::make_unique<QWidget>();
    host->resize(1000, 700);
    item->view()->setParent(host.get());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    Settle();
    EXPECT_EQ(SelectedTag(item->popBtn_BackgroundColor()), 5);
    WBPageItemView* page = item->containerView()->view_Page();
    ASSERT_EQ(page->pageObjs().size(), 1);
    EXPECT_EQ(page->pageObjs()[0]->m_id, 5u);
    QTRY_COMPARE(page->grab().toImage().pixelColor(300, 300), QColor(250, 235, 250));
}

} // namespace
