// The video area's life cycle, its layouts and their switching, laying the tiles out,
// picture-in-picture and the two display modes (the tiles, or one video alone) that the window
// state decides. Placement is in TQViewVideoAreaPlacement.cpp, drag and menus in
// TQViewVideoAreaMenus.cpp.
#include "meeting/video/TQViewVideoAreaCtrl.h"

#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/hosts/TQVideoAreaWindow.h"
#include "meeting/layout/MeetingPaneGeometry.h"
#include "meeting/video/TQViewVideoItem.h"

#include "bridge/UserMgrAdaptor.h"
#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"
#include "shell/TQCommonString.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/text/KitText.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cmath>

using platform::ui::Frame;
using platform::ui::SetFrame;

namespace {

// The id of picture-in-picture in m_splitDataDictionary: one tile over the whole grid and a small
// one on its corner.
constexpr qint32 kSplitPInP = 3;
// Ids of the full-area set: the data area and the video area.
constexpr quint8 kFullDataArea = 1;
// In layout mode 1, setWndState hides the tiles when the set holds the data area's id;
// onVideoAreaFullScreen writes a set with this id alone.
constexpr quint8 kFullVideoArea = 2;
// The id of the layout with two tiles side by side, which viewDidResize holds at 2:1.
constexpr qint32 kSplitWide = 2;
constexpr double kButtonSide = 24;
// A placeholder: the real frame comes from viewDidResize once the tile has a place in the layout.
const QRectF kNewTileFrame(0, 0, 10, 10);

QRectF Bounds(const QWidget& view)
{
    return QRectF(0, 0, view.width(), view.height());
}

using meeting::Truncated;

// Keeps the title strip at the top of the area's view and the tile area's container below it;
// the tile area follows its container while it lies there.
class AreaViewLayout final : public QObject
{
public:
    // As a child of the view the object is deleted along with it, so loadView keeps no pointer to
    // it.
    AreaViewLayout(QWidget& view, QWidget& title, QWidget& button, QWidget& image, QWidget& container, QWidget& area)
        : QObject(&view), m_view(view), m_title(title), m_button(button), m_image(image), m_container(container),
          m_area(area)
    {
        view.installEventFilter(this);
    }

    void Apply()
    {
        const double w = m_view.width();
        const double h = m_view.height();
        const double strip = TQViewVideoAreaCtrl::kTitleHeight;
        // This is both the container's height and the strip's offset, so the two share the view
        // without overlapping. In a view lower than the strip the container gets height 0, not a
        // negative one.
        const double below = std::max(0.0, h - strip);
        SetFrame(m_image, QRectF(0, below, w, strip));
        // In a view 640 wide the title runs from 8 to 608 and the button starts at 612, so a long
        // title cannot run under the button.
        SetFrame(m_title, QRectF(8, below, std::max(0.0, w - 16 - kButtonSide), strip));
        SetFrame(m_button, QRectF(std::max(0.0, w - kButtonSide - 4), below + (strip - kButtonSide) / 2, kButtonSide,
                                  kButtonSide));
        SetFrame(m_container, QRectF(0, 0, w, below));
        // setWndState allows for the tile area lying under another parent. While it does, its
        // frame is not this layout's business.
        if (m_area.parentWidget() == &m_container)
            SetFrame(m_area, Bounds(m_container));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_view && event->type() == QEvent::Resize)
            Apply();
        // The event is only watched; returning false lets the view handle its own resize.
        return false;
    }

private:
    QWidget& m_view;
    QWidget& m_title;
    QWidget& m_button;
    QWidget& m_image;
    QWidget& m_container;
    QWidget& m_area;
};

} // namespace

TQViewVideoAreaCtrl::TQViewVideoAreaCtrl(TQVideoAreaWindow* window, platform::ui::IUiClock* clock, QObject* parent)
    : TQViewController(nullptr, parent), m_window(window), m_clock(clock)
{
}

TQViewVideoAreaCtrl::~TQViewVideoAreaCtrl()
{
    delete m_menuMore;
    delete m_menuSplitScreen;
}

QWidget* TQViewVideoAreaCtrl::loadView()
{
    auto* view = new QWidget;
    view->resize(640, 480);
    // Created before the title and the button, so it lies beneath them in Qt's stacking order and
    // serves as the strip's background.
    m_viewImageview = uikit::MakeLabel(view);
    m_viewImageview->setAutoFillBackground(true);
    m_labTitle = uikit::MakeLabel(view);
    m_imgBtnFullScreen = new TQImageStateButton(view);
    m_viewVideoWidgetContainer = new QWidget(view);
    m_viewVideoWidgetArea = new QWidget(m_viewVideoWidgetContainer);
    auto* layout = new AreaViewLayout(*view, *m_labTitle, *m_imgBtnFullScreen, *m_viewImageview,
                                      *m_viewVideoWidgetContainer, *m_viewVideoWidgetArea);
    // The view got its size before the event filter was installed, so the first layout is done by
    // hand.
    layout->Apply();
    return view;
}

void TQViewVideoAreaCtrl::viewDidLoad()
{
    auto room = std::make_shared<RoomConfigObj>();
    ConfDataContainerAdaptor::getInstance()->getRoomConfig(room);
    m_maxVideoSplitCount = static_cast<qint64>(room->dwVideoBrdCount);
    m_maxValidVideoCount = static_cast<qint64>(room->dwVideoBrdCount);

    m_videoItems.clear();
    m_splitScreenModel = TQSplitScreenModel();
    m_bDragging = false;
    m_beginDragIndex = -1;
    m_endDragIndex = -1;
    m_bHideUserName = false;
    m_titleHeight = kTitleHeight;

    // The tiles' widget and the single tile both lie in the tile area, so they move together when
    // that area changes its parent. Display modes switch by hiding one of the two.
    m_viewMultiVideoWidget = new QWidget(m_viewVideoWidgetArea);
    SetFrame(*m_viewMultiVideoWidget, Bounds(*m_viewVideoWidgetArea));
    m_viewSinglVideoWidget = new TQViewVideoItem(Bounds(*m_viewVideoWidgetArea), m_viewVideoWidgetArea, m_clock);
    m_viewSinglVideoWidget->setIsShowFunctionArea(true);
    m_viewSinglVideoWidget->setViewDelegate(this);
    m_viewSinglVideoWidget->setHidden(true);

    m_isSingleVideoFullScreen = false;
    m_changeVideoItem = nullptr;
    m_videoPosList.clear();

    m_imgBtnFullScreen->setStateButtonType(1);
    m_imgBtnFullScreen->addStateImage(
        platform::ui::PictureStore::Default().Picture(QStringLiteral("img-video-fullscreen")));
    m_imgBtnFullScreen->setEnabled(true);
    QObject::connect(m_imgBtnFullScreen, &QPushButton::clicked, this, [this] { onVideoAreaFullScreen(); });

    initMenu();
    initSplitData();
    // The room's value sizes the offer of splits and the receive limit, but the pool starts with
    // no more tiles than the largest layout has: the value comes from the room server.
    const qint64 initial = std::min(m_maxVideoSplitCount, kLargestLayout);
    // resetVideoItems adds tiles later if a layout needs more than the pool holds.
    for (qint64 i = 0; i < initial; ++i)
        m_videoItems.append(NewTile(i));
}

TQViewVideoItem* TQViewVideoAreaCtrl::NewTile(qint64 index)
{
    auto* tile = new TQViewVideoItem(kNewTileFrame, m_viewMultiVideoWidget, m_clock);
    // The index is the tile's place in the layout; updateVideoItemOrder sorts the list by it.
    tile->setIndex(index);
    tile->setViewDelegate(this);
    return tile;
}

// Maps layout ids to layout strings. Id 6 is a 3x3 grid whose tile at cell 0 covers 2x2 cells; the
// five cells left take one filler each, which makes six tiles. In id 12 the 5x5 tile leaves 11 of
// 36 cells, so twelve tiles. The id is thus the number of tiles, except for 0, four tiles in one
// column, and 3, a full-size tile with a small one over cell 8.
void TQViewVideoAreaCtrl::initSplitData()
{
    m_splitDataDictionary = {
        {0, QStringLiteral("4x1|1x1")},
        {1, QStringLiteral("1x1|1x1")},
        {2, QStringLiteral("1x2|1x1")},
        {3, QStringLiteral("3x3|1x1;0:3x3,8:1x1")},
        {4, QStringLiteral("2x2|1x1")},
        {6, QStringLiteral("3x3|1x1;0:2x2")},
        {9, QStringLiteral("3x3|1x1")},
        {12, QStringLiteral("6x6|1x1;0:5x5")},
        {16, QStringLiteral("4x4|1x1")},
        {25, QStringLiteral("5x5|1x1")},
        {36, QStringLiteral("6x6|1x1")},
        {49, QStringLiteral("7x7|1x1")},
        {64, QStringLiteral("8x8|1x1")},
    };
}

qint64 TQViewVideoAreaCtrl::SplitCount() const
{
    return static_cast<qint64>(m_splitScreenModel.getSplitScreenCount());
}

qint64 TQViewVideoAreaCtrl::LocalUserID() const
{
    // Without a user manager the answer is 0, which is also the user id of an empty tile. A caller
    // comparing the two has to rule out empty tiles first, as resetVideoItems does.
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    return users ? static_cast<qint64>(users->getLocalUserID()) : 0;
}

void TQViewVideoAreaCtrl::languageChanged()
{
    TQViewController::languageChanged();
    view();
    m_labTitle->setText(TQCommonString::getCommonStringByKey(QStringLiteral("mainframeWnd_lab_VideoTitle")));
    m_imgBtnFullScreen->setToolTip(TQCommonString::getCommonStringByKey(QStringLiteral("mainframeWnd_btn_FullScreen")));
    // The menus may not exist yet. The split menu is used below without a test of its own, so the
    // two have to be created together.
    if (!m_menuMore)
        return;
    static const char* const kMoreKeys[] = {
        "videoAreaView_menu_RecvVideo",      "videoAreaView_menu_BroadAudio",     "videoAreaView_menu_BroadVideo",
        "videoAreaView_menu_BroadAudioAndVideo", "videoAreaView_menu_ShowUserInfo", "videoAreaView_menu_ShowVideoInfo",
        "videoAreaView_menu_SplitScreen",
    };
    // Tags 1 to 7 follow the order of kMoreKeys. Tag 8 is left to UpdateFullScreenItemText,
    // because its text depends on the display mode.
    for (int tag = 1; tag <= 7; ++tag)
        if (QAction* item = moreMenuItem(tag))
            item->setText(TQCommonString::getCommonStringByKey(QString::fromLatin1(kMoreKeys[tag - 1])));
    UpdateFullScreenItemText();
    for (QAction* item : m_menuSplitScreen->actions())
    {
        // Each action carries its layout id as data: 4 gives the key mainframeWnd_menuItem_Split4,
        // while picture-in-picture has a key without a number.
        const int tag = item->data().toInt();
        const QString key = tag == kSplitPInP ? QStringLiteral("mainframeWnd_menuItem_SplitPInP")
                                              : QStringLiteral("mainframeWnd_menuItem_Split%1").arg(tag);
        item->setText(TQCommonString::getCommonStringByKey(key));
    }
}

void TQViewVideoAreaCtrl::UpdateFullScreenItemText()
{
    if (QAction* item = moreMenuItem(8))
        item->setText(TQCommonString::getCommonStringByKey(m_isSingleVideoFullScreen
                                                               ? QStringLiteral("videoAreaView_menu_FullScreen_Exit")
                                                               : QStringLiteral("videoAreaView_menu_FullScreen")));
}

void TQViewVideoAreaCtrl::destroy()
{
    // The tiles stay in the pool and just give up their videos; a user id of 0 marks a tile that
    // has none.
    for (TQViewVideoItem* tile : m_videoItems)
        if (tile->userID() != 0)
            tile->removeVideo();
    if (m_viewSinglVideoWidget && m_viewSinglVideoWidget->userID() != 0)
        m_viewSinglVideoWidget->removeVideo();
    m_isSingleVideoFullScreen = false;
    m_bDragging = false;
    m_beginDragIndex = -1;
    m_endDragIndex = -1;
    m_changeVideoItem = nullptr;
    m_videoPosList.clear();
    m_menuUserID = 0;
}

// Layouts.

void TQViewVideoAreaCtrl::setSplit(qint64 split, const std::shared_ptr<RoomWndStateObj>& state)
{
    // setWndState calls this for each state it gets, so an unchanged layout has to cost nothing
    // and leave the tiles alone.
    if (split == m_splitScreenModel.splitType())
        return;
    // A drag under way refers to places of the old layout, so it is dropped.
    m_bDragging = false;
    // An unknown id leaves the present layout standing.
    const auto layout = m_splitDataDictionary.constFind(split);
    if (layout == m_splitDataDictionary.constEnd())
        return;
    m_splitScreenModel.setSplitScreenData(static_cast<int32_t>(split), layout->toStdString());
    if (m_window && state && m_window->wndStateModelChanged(state))
    {
        std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
        auto local = std::make_shared<RoomUserInfoObj>();
        // When the window reports a changed state and the local user's bDataState is 2, his tile
        // is moved to place 0, the large place in the layouts that have one.
        const bool presenter = users && users->getLocalUser(local) && local->bDataState == 2;
        if (presenter)
        {
            // The loop runs over a copy because updateVideoItemOrder sorts m_videoItems while it
            // is going on.
            const QList<TQViewVideoItem*> tiles = m_videoItems;
            for (TQViewVideoItem* tile : tiles)
            {
                if (tile->userID() != static_cast<qint64>(local->dwUserID))
                    continue;
                swapVideoItemOnDrag(tile->index(), 0);
                updateVideoItemOrder();
            }
        }
    }
    resetVideoItems();
}

void TQViewVideoAreaCtrl::resetVideoItems()
{
    // Tiles are reused by position: the pool grows to the layout's count here and does not shrink;
    // tiles left over are hidden at the end by disableExcessiveness.
    const qint64 k = SplitCount();
    const qint64 local = LocalUserID();
    for (qint64 i = 0; i < k; ++i)
    {
        TQViewVideoItem* tile = nullptr;
        if (i < m_videoItems.size())
        {
            tile = m_videoItems[i];
            // An empty tile has user id 0, and so does the local user when there is no user
            // manager, so both branches rule out 0.
            const bool other = tile->userID() != 0 && tile->userID() != local;
            if (other && tile->state() == 3)
                tile->pauseVideo();
            else if (tile->userID() != 0 && tile->userID() == local && tile->state() == 4)
                tile->startVideo();
        }
        else
        {
            tile = NewTile(i);
            m_videoItems.append(tile);
        }
        tile->setHidden(false);
    }
    // The frames have to be set before the function widths below, which are taken from them.
    viewDidResize();
    if (m_splitScreenModel.splitType() == kSplitPInP && m_videoItems.size() >= k)
    {
        // Raised in list order, the later tile ends on top, so the small picture at index 1 lies
        // over the large one at 0.
        for (TQViewVideoItem* tile : m_videoItems)
            tile->raise();
        resetVideoPInP();
    }
    else if (k > 0)
    {
        // Gives tile 0 its full width back, which picture-in-picture may have narrowed.
        m_videoItems[0]->resizeFunctionWidth(Truncated(m_videoItems[0]->frame().width()));
    }
    disableExcessiveness(k);
}

void TQViewVideoAreaCtrl::disableExcessiveness(qint64 count)
{
    // The room's limit holds even for a larger layout: with a limit of 9 and the layout of 16,
    // tiles 9 to 15 are hidden again although resetVideoItems has just shown them.
    count = std::min(count, m_maxVideoSplitCount);
    for (qint64 i = std::max<qint64>(count, 0); i < m_videoItems.size(); ++i)
    {
        TQViewVideoItem* tile = m_videoItems[i];
        tile->setHidden(true);
        if (tile->state() == 1 || tile->state() == 2)
            tile->pauseVideo();
    }
}

void TQViewVideoAreaCtrl::viewDidResize()
{
    // The widget is made in viewDidLoad, so a resize before that has nothing to lay out.
    if (!m_viewMultiVideoWidget)
        return;
    const QRectF area = Frame(*m_viewVideoWidgetArea);
    // While one video is shown alone, the tiles' widget keeps its last frame.
    if (!m_isSingleVideoFullScreen)
    {
        QRectF multi = Bounds(*m_viewVideoWidgetArea);
        if (m_splitScreenModel.splitType() == kSplitWide)
        {
            // Held at 2:1 and centred: full width when the height allows it, full height otherwise.
            const double w = area.width();
            const double h = area.height();
            // In an area of 1000x600 at the origin half the width is 500 and 100 are spare, so the
            // tiles get 1000x500, moved by 50. A spare of -1 still counts as fitting, so a single
            // unit lost to rounding does not switch to the other case.
            const qint64 halfWidth = Truncated(w / 2);
            const qint64 spare = Truncated(h - static_cast<double>(halfWidth));
            if (spare >= -1)
                multi = QRectF(area.x(), area.y() + static_cast<double>(spare / 2), w, static_cast<double>(halfWidth));
            else
            {
                // With 1000x400 the spare is -100, so the height decides: the tiles get 800x400,
                // moved in by 100 on each side.
                const qint64 width2 = Truncated(2 * h);
                multi = QRectF(area.x() + std::trunc((w - static_cast<double>(width2)) / 2), area.y(),
                               static_cast<double>(width2), h);
            }
        }
        SetFrame(*m_viewMultiVideoWidget, multi);
    }
    const QRectF bounds = Bounds(*m_viewMultiVideoWidget);
    // Taken from the widget's frame after it was set above. Tile places are relative to this
    // widget, so the model gets its bounds, starting at 0,0.
    m_splitScreenModel.setSplitScreenRect(SplitRect{bounds.x(), bounds.y(), bounds.width(), bounds.height()});
    // A resize can come while the pool holds fewer tiles than the layout has places.
    const qint64 k = std::min<qint64>(SplitCount(), m_videoItems.size());
    for (qint64 i = 0; i < k; ++i)
    {
        const SplitRect rect = m_splitScreenModel.getVideoItemRect(static_cast<uint64_t>(i));
        m_videoItems[i]->setFrame(QRectF(rect.x, rect.y, rect.width, rect.height));
    }
    // Kept up to date in both modes, so the single tile already fits when it is shown.
    m_viewSinglVideoWidget->setFrame(area);
}

void TQViewVideoAreaCtrl::resetVideoPInP()
{
    if (m_splitScreenModel.splitType() != kSplitPInP || m_videoItems.size() < 2)
        return;
    TQViewVideoItem* large = m_videoItems[0];
    TQViewVideoItem* small = m_videoItems[1];
    // With nobody in the small tile it is hidden, and the large tile's buttons may use the full
    // width.
    if (small->userID() == 0)
    {
        small->setHidden(true);
        large->resizeFunctionWidth(Truncated(large->frame().width()));
        return;
    }
    small->setHidden(false);
    // The large tile's buttons stay clear of the small tile lying over its corner.
    large->resizeFunctionWidth(Truncated(large->frame().width() - small->frame().width()));
    small->resizeFunctionWidth(Truncated(small->frame().width()));
}

void TQViewVideoAreaCtrl::updateVideoItemOrder()
{
    // Brings the list into the order of the tiles' indexes, since layouts are filled by list
    // position. Tiles with equal indexes keep their order.
    std::stable_sort(m_videoItems.begin(), m_videoItems.end(),
                     [](const TQViewVideoItem* a, const TQViewVideoItem* b) { return a->index() < b->index(); });
    for (TQViewVideoItem* tile : m_videoItems)
        tile->raise();
    // Moving a tile in the list changes its place, so frames, visibility and button widths are
    // worked out again.
    resetVideoItems();
}

// Window states and display modes.

void TQViewVideoAreaCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    if (!state)
        return;
    view();
    // A state without a split area counts as layout 0, which is four tiles in one column.
    const qint32 split = state->splitArea ? state->splitArea->userData : 0;
    // The layout is applied even if the area turns out hidden below, so it is ready when the area
    // is shown again.
    setSplit(split, state);
    const bool single = state->fullDataBlock && state->fullDataBlock->dataType == DataBlockObj::kVideoDataType &&
                        state->fullDataBlock->dataID != 0;
    // Mode 3 shows the area, mode 1 does so unless the data area is full, and mode 2 does so for
    // picture-in-picture without a full area. In any other mode, and as an override in modes 1 and
    // 2, a video shown alone decides.
    bool shown = single;
    if (state->layoutMode == 3)
        shown = true;
    else if (state->layoutMode == 1)
        shown = !(state->fullArea && state->fullArea->idSet.contains(kFullDataArea)) || single;
    else if (state->layoutMode == 2)
        shown = (split == kSplitPInP && !state->IsHaveFullArea()) || single;
    if (!shown)
    {
        // Both are hidden, since the tile area may lie under another parent, where hiding the view
        // would not reach it.
        view()->setHidden(true);
        m_viewVideoWidgetArea->setHidden(true);
        return;
    }
    view()->setHidden(false);
    m_viewVideoWidgetArea->setHidden(false);
    if (single)
    {
        // Set before the switch, because viewDidResize and the menu text go by this flag.
        m_isSingleVideoFullScreen = true;
        // dataID carries the user and userData the media id, the same pairing that
        // modifyStateWhenEnterOrExitFullScreen writes.
        enterSinglVideoOnly(static_cast<qint64>(state->fullDataBlock->dataID),
                            static_cast<qint64>(state->fullDataBlock->userData));
        return;
    }
    m_isSingleVideoFullScreen = false;
    // Outside picture-in-picture in mode 2, the tile area belongs in this view's own container and
    // is brought back if it lies elsewhere.
    if (!(state->layoutMode == 2 && split == kSplitPInP) &&
        m_viewVideoWidgetArea->parentWidget() != m_viewVideoWidgetContainer)
    {
        // Qt hides a widget when its parent changes, so the hidden state is noted first and put
        // back after the move.
        const bool hidden = m_viewVideoWidgetArea->isHidden();
        m_viewVideoWidgetArea->setParent(m_viewVideoWidgetContainer);
        SetFrame(*m_viewVideoWidgetArea, Bounds(*m_viewVideoWidgetContainer));
        m_viewVideoWidgetArea->setHidden(hidden);
    }
    enterVideoAreaOnly();
}

bool TQViewVideoAreaCtrl::Shows(const TQViewVideoItem* item, qint64 userID, qint64 mediaID) const
{
    return item && item->userID() == userID && item->mediaID() == mediaID;
}

TQViewVideoItem* TQViewVideoAreaCtrl::FirstShowing(qint64 userID, qint64 mediaID) const
{
    for (TQViewVideoItem* tile : m_videoItems)
        if (Shows(tile, userID, mediaID))
            return tile;
    return nullptr;
}

// Finds the tile whose video the single tile has borrowed, by the ids the single tile holds at
// that moment. It has to be asked before the single tile takes another video or is emptied.
TQViewVideoItem* TQViewVideoAreaCtrl::theOriginVideoItem()
{
    if (!m_viewSinglVideoWidget)
        return nullptr;
    return FirstShowing(m_viewSinglVideoWidget->userID(), m_viewSinglVideoWidget->mediaID());
}

void TQViewVideoAreaCtrl::enterSinglVideoOnly(qint64 userID, qint64 mediaID)
{
    m_bDragging = false;
    TQViewVideoItem* single = m_viewSinglVideoWidget;
    std::shared_ptr<UserMgrAdaptor> users = meeting::MeetingUserMgr();
    auto user = std::make_shared<RoomUserInfoObj>();
    // The single tile is already in use, so this is a change from one video to another while the
    // tiles stay hidden. The same user again needs no work.
    if (single->userID() != 0)
    {
        if (single->userID() == userID)
            return;
        TQViewVideoItem* origin = theOriginVideoItem();
        TQViewVideoItem* target = FirstShowing(userID, mediaID);
        // Both tiles have to be found before anything moves; otherwise the present video stays.
        if (!origin || !target)
            return;
        // The old tile takes its video back while the single tile still holds it; this has to
        // precede the single tile's taking over the new one.
        origin->setVideoViewWithOther(single);
        origin->setVideoInfoCallBackFromOther(origin);
        origin->updateViewArea();
        if (users && users->getUser(static_cast<quint64>(userID), user))
        {
            single->setVideoViewWithOther(target);
            single->setVideoInfoCallBackFromOther(target);
            single->setUserName(user->strNickName, static_cast<qint64>(user->vclMgr->getChannelCount()));
            single->startVideoWithOutRecvMedia();
            single->setFrame(single->frame());
        }
        return;
    }
    // Remembered because modifyStateWhenEnterOrExitFullScreen builds its state from this tile.
    m_changeVideoItem = FirstShowing(userID, mediaID);
    TQViewVideoItem* tile = m_changeVideoItem;
    // If no tile shows that video, nothing is hidden and the tiles stay as they are.
    if (!tile)
        return;
    const qint64 local = LocalUserID();
    if (tile->userID() != local && tile->state() == 3)
        tile->pauseVideo();
    else if (tile->userID() == local && tile->state() == 4)
        tile->startVideo();
    // The tile that lends its video remains in the pool, which is how enterVideoAreaOnly can find
    // it and return the video.
    m_viewMultiVideoWidget->setHidden(true);
    single->setHidden(false);
    single->setVideoViewWithOther(tile);
    single->startVideoWithOutRecvMedia();
    if (users && users->getUser(static_cast<quint64>(tile->userID()), user))
    {
        single->setUserName(user->strNickName, static_cast<qint64>(user->vclMgr->getChannelCount()));
        single->setVideoInfoCallBackFromOther(tile);
        single->updateViewArea();
        single->setFrame(single->frame());
    }
}

void TQViewVideoAreaCtrl::enterVideoAreaOnly()
{
    m_viewMultiVideoWidget->setHidden(false);
    TQViewVideoItem* single = m_viewSinglVideoWidget;
    single->setHidden(true);
    // An empty single tile has borrowed nothing, so there is nothing to give back.
    if (single->userID() == 0)
        return;
    // The video goes back before the single tile is emptied below, as the search and the transfer
    // both read from the single tile.
    if (TQViewVideoItem* origin = theOriginVideoItem())
    {
        origin->setVideoViewWithOther(single);
        origin->setVideoInfoCallBackFromOther(origin);
        origin->updateViewArea();
        origin->setFrame(origin->frame());
    }
    single->removeVideoWithOutStopRecvMedia();
    // Hides the tiles beyond the layout again, since the returned video may belong to one of them.
    disableExcessiveness(SplitCount());
}

void TQViewVideoAreaCtrl::modifyStateWhenEnterOrExitFullScreen()
{
    // Turned first, so the rest of the method sees the mode being entered. The widgets are not
    // switched here: the window gets a new state, and setWndState does the switching when it is
    // called with one.
    m_isSingleVideoFullScreen = !m_isSingleVideoFullScreen;
    if (!m_window)
        return;
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(m_window->MainframeWndState());
    TQViewVideoItem* tile = m_changeVideoItem;
    // Entering needs a remembered tile; without one the state is cleared just as on leaving.
    if (m_isSingleVideoFullScreen && tile)
    {
        state->fullDataBlock->dataID = static_cast<quint64>(tile->userID());
        state->fullDataBlock->userData = static_cast<quint32>(tile->mediaID());
        state->fullDataBlock->dataType = DataBlockObj::kVideoDataType;
    }
    else
    {
        state->fullDataBlock->dataID = 0;
        state->fullDataBlock->userData = 0;
        state->fullDataBlock->dataType = 0;
    }
    m_window->meetingRoomWndStateChanged(state);
}

void TQViewVideoAreaCtrl::onVideoAreaFullScreen()
{
    if (!m_window)
        return;
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(m_window->MainframeWndState());
    // Layout 0 is replaced by 4, the 2x2 grid, for the full-screen view.
    if (state->splitArea->userData == 0)
        state->splitArea->userData = 4;
    state->fullArea->style = 0;
    state->fullArea->idSet = {kFullVideoArea};
    // Clearing the data block makes setWndState choose the tiles and not one video alone.
    state->fullDataBlock->dataType = 0;
    state->fullDataBlock->dataID = 0;
    state->fullDataBlock->userData = 0;
    m_window->meetingRoomWndStateChanged(state);
}
