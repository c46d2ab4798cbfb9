/*
 * Works the meeting window's layout chooser and video tiles by mouse, and reads which tiles and
 * layout are in force. The functions keep no state: each takes the window from the caller and
 * reaches the tiles through VideoArea, with Occupied deciding which of them count. A missing panel
 * or item is answered with false, zero or an empty array, so polling callers can simply ask again.
 */
#include "MeetingLayoutInput.h"

#include "LoginInput.h"
#include "bridge/objects/RoomWndStateObj.h"
#include "meeting/hosts/MeetingPanels.h"
#include "meeting/layout/TQViewLayoutItemArea.h"
#include "meeting/layout/TQWndLayoutSetCtrl.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "uikit/bars/TQWidgetToolBarItem.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/windows/TQLoading.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

namespace e2e {

namespace {

// Null while the window has no video panel; callers treat that as having no tiles.
TQViewVideoAreaCtrl* VideoArea(TQWndMainFrameCtrl& frame)
{
    MeetingVideoPanel* panel = frame.viewCtrl_VideoArea();
    return panel ? panel->videoAreaCtrl() : nullptr;
}

// User id 0 marks a tile without a video. A null tile is allowed, which spares callers a check on
// the single-video tile.
bool Occupied(const TQViewVideoItem* tile)
{
    return tile && tile->isVisible() && tile->userID() != 0;
}

} // namespace

// Gives x, y, width and height, such as [10, 40, 200, 30], or an empty array for a null or hidden
// widget. The window must be the widget itself or one of its ancestors, as mapTo requires.
QJsonArray RectIn(const QWidget* widget, const QWidget* window)
{
    if (!widget || !widget->isVisible())
        return {};
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return QJsonArray{at.x(), at.y(), widget->width(), widget->height()};
}

bool ChooseLayout(TQWndMainFrameCtrl& frame, const QString& layout, int split)
{
    auto* chooser = dynamic_cast<TQWndLayoutSetCtrl*>(frame.wndCtrl_LayoutSet());
    if (!chooser || !frame.toolbarItem_WndLayout())
        return false;
    logintest::ClickControl(frame.toolbarItem_WndLayout());
    // The chooser has to be up right after the click; there is no waiting here, so a script that
    // gets false may send the command again.
    if (!chooser->isVisible())
        return false;
    // An unknown layout name gives null and so false. The split number is used only to find the
    // item of "split".
    TQViewLayoutItemArea* item = layout == "standard" ? chooser->item_Standard()
                                 : layout == "train"  ? chooser->item_Train()
                                 : layout == "split"  ? chooser->itemForSplit(static_cast<quint64>(split))
                                                      : nullptr;
    if (!item || !item->isVisible())
        return false;
    logintest::ClickControl(item->imgBtn());
    return true;
}

bool DoubleClickTileOf(TQWndMainFrameCtrl& frame, quint64 userID)
{
    TQViewVideoAreaCtrl* area = VideoArea(frame);
    if (!area)
        return false;
    for (TQViewVideoItem* tile : area->viewContainer_VideoItems())
    {
        // Id 0 never matches, since Occupied has already passed over empty tiles.
        if (!Occupied(tile) || tile->userID() != static_cast<qint64>(userID))
            continue;
        // The tile acts on the release that ends the double-click, which mouseDClick leaves out.
        QTest::mouseDClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
        QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
        // Lets events posted by the double-click be handled before the caller answers. The loop is
        // left straight afterwards, as the tiles may have changed.
        QCoreApplication::processEvents();
        return true;
    }
    return false;
}

// Counts the container's tiles only; the single-video tile is left out, though ShownTiles lists
// it.
int OccupiedTiles(TQWndMainFrameCtrl& frame)
{
    TQViewVideoAreaCtrl* area = VideoArea(frame);
    if (!area)
        return 0;
    int count = 0;
    for (const TQViewVideoItem* tile : area->viewContainer_VideoItems())
        count += Occupied(tile) ? 1 : 0;
    return count;
}

// 0 stands for no video area, a hidden tile and an empty one alike, which is what "wait single 0"
// compares with.
quint64 SingleVideoUser(TQWndMainFrameCtrl& frame)
{
    TQViewVideoAreaCtrl* area = VideoArea(frame);
    const TQViewVideoItem* single = area ? area->view_SinglVideoWidget() : nullptr;
    return Occupied(single) ? static_cast<quint64>(single->userID()) : 0;
}

bool LayoutInForce(TQWndMainFrameCtrl& frame, int layoutMode, int split)
{
    const std::shared_ptr<RoomWndStateObj> state = frame.MainframeWndState();
    // A missing state counts as not in force, so a wait keeps polling. Mode and split must both
    // match.
    return state && state->layoutMode == layoutMode && state->splitArea->userData == split;
}

QJsonArray ShownTiles(TQWndMainFrameCtrl& frame)
{
    TQViewVideoAreaCtrl* area = VideoArea(frame);
    if (!area)
        return {};
    // A copy of the list, so appending the single-video tile does not change the area's own.
    QList<TQViewVideoItem*> tiles = area->viewContainer_VideoItems();
    tiles.append(area->view_SinglVideoWidget());
    QWidget* window = frame.window();
    QJsonArray shown;
    for (const TQViewVideoItem* tile : tiles)
    {
        if (!Occupied(tile))
            continue;
        QJsonObject entry{{"user", tile->userID()}, {"rect", RectIn(tile, window)}};
        // The "loading" key is present only while the tile's loading picture is visible, so its
        // absence tells a driver that none is shown.
        if (QWidget* loading = tile->imgView_NoVideo_Loading(); loading && loading->isVisible())
            entry["loading"] = RectIn(loading, window);
        shown.append(entry);
    }
    return shown;
}

} // namespace e2e
