// The layout chooser's items, rows and choices.
#include "meeting/layout/TQWndLayoutSetCtrl.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/RoomInfoObj.h"
#include "meeting/hosts/TQVideoAreaWindow.h"
#include "platform/ui/PictureStore.h"
#include "shell/TQCommonString.h"
#include "shell/login/MeetingFrontManager.h"
#include "uikit/buttons/TQImageStateButton.h"

#include <QLabel>

namespace {

// Ties a grid item to the state it stands for: mode and split go into the item through bandLayout
// and come back out as layoutMode and split when updateItemChangeArea builds the new state.
struct ItemSpec
{
    qint32 mode;
    // Not unique over the table: 3 is the train layout under mode 2 and picture in picture under
    // mode 3, which is why the train row is not keyed.
    quint64 split;
    bool keyed; // entered in the split dictionary
    const char* picture;
    const char* caption;
};

// In grid order: four to a row, so that the items above 25 fill the last two rows.
constexpr ItemSpec kItems[TQWndLayoutSetCtrl::kItemCount] = {
    {1, 0, false, "img-layout-itembtn-standard", "mainmenu_MenuItem_Layout_Standard"},
    {2, 3, false, "img-layout-itembtn-train", "mainmenu_MenuItem_Layout_Train"},
    {3, 1, true, "img-layout-itembtn-1", "mainmenu_MenuItem_Layout_Split1"},
    {3, 2, true, "img-layout-itembtn-2", "mainmenu_MenuItem_Layout_Split2"},
    {3, 4, true, "img-layout-itembtn-4", "mainmenu_MenuItem_Layout_Split4"},
    {3, 6, true, "img-layout-itembtn-6", "mainmenu_MenuItem_Layout_Split6"},
    {3, 9, true, "img-layout-itembtn-9", "mainmenu_MenuItem_Layout_Split9"},
    {3, 12, true, "img-layout-itembtn-12", "mainmenu_MenuItem_Layout_Split12"},
    {3, 16, true, "img-layout-itembtn-16", "mainmenu_MenuItem_Layout_Split16"},
    {3, 25, true, "img-layout-itembtn-25", "mainmenu_MenuItem_Layout_Split25"},
    {3, 36, true, "img-layout-itembtn-36", "mainmenu_MenuItem_Layout_Split36"},
    {3, 49, true, "img-layout-itembtn-49", "mainmenu_MenuItem_Layout_Split49"},
    {3, 64, true, "img-layout-itembtn-64", "mainmenu_MenuItem_Layout_Split64"},
    {3, 3, true, "img-layout-itembtn-pinp", "mainmenu_MenuItem_Layout_SplitPInP"},
};

constexpr int kColumns = 4;
constexpr int kSpacing = 10;
// The largest split in kItems, so with this maximum rebuildUI hides nothing.
constexpr qint64 kAllSplits = 64;

// The source used when the constructor is given none. Without a data container the result is the
// count a fresh RoomConfigObj holds. A result of 0 makes onBeforShowWindow ask again at the next
// showing.
qint64 RoomMaxSplit()
{
    if (!MeetingFrontManager::instance().isPublicLoginType())
        return kAllSplits;
    auto room = std::make_shared<RoomConfigObj>();
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
        container->getRoomConfig(room);
    return static_cast<qint64>(room->dwVideoBrdCount);
}

// Unkeyed rows are passed over, so 3 gives the last item and not the train item. The callers here
// use the result as an index without testing for -1, so the splits they name must stay in kItems
// as keyed rows.
int IndexOfSplit(quint64 split)
{
    for (int i = 0; i < TQWndLayoutSetCtrl::kItemCount; ++i)
        if (kItems[i].keyed && kItems[i].split == split)
            return i;
    return -1;
}

} // namespace

TQWndLayoutSetCtrl::TQWndLayoutSetCtrl(TQVideoAreaWindow& window, MaxSplitSource maxSplit)
    : m_frame(window), m_maxSplitSource(maxSplit ? std::move(maxSplit) : MaxSplitSource(RoomMaxSplit))
{
}

TQWndLayoutSetCtrl::~TQWndLayoutSetCtrl() = default;

// Lays the items out row by row from the top left. Item 5, for example, goes to column 5 % 4 = 1
// and row 5 / 4 = 1. The frames are kept because rebuildUI moves the last item and has to find its
// way back.
QWidget* TQWndLayoutSetCtrl::loadWindow()
{
    auto* shown = new QWidget(nullptr, Qt::Dialog);
    shown->setObjectName(QStringLiteral("TQWndLayoutSet"));
    m_viewItemsArea = new QWidget(shown);
    const int width = TQViewLayoutItemArea::kBtnWidth;
    const int height = TQViewLayoutItemArea::kBtnHeight + TQViewLayoutItemArea::kCaptionHeight;
    for (int i = 0; i < kItemCount; ++i)
    {
        m_items[i] = new TQViewLayoutItemArea(m_viewItemsArea);
        m_homeFrames[i] = QRect(kSpacing + (i % kColumns) * (width + kSpacing),
                                kSpacing + (i / kColumns) * (height + kSpacing), width, height);
        m_items[i]->setGeometry(m_homeFrames[i]);
    }
    // Rounds up, so a part-filled row counts: (14 + 3) / 4 gives 4 rows, the last with two items.
    const int rows = (kItemCount + kColumns - 1) / kColumns;
    const QSize size(kSpacing + kColumns * (width + kSpacing), kSpacing + rows * (height + kSpacing));
    m_viewItemsArea->setGeometry(QRect(QPoint(0, 0), size));
    m_fullHeight = size.height();
    shown->resize(size);
    return shown;
}

void TQWndLayoutSetCtrl::windowDidLoad()
{
    m_maxSplitNumber = 0;
    m_itemChanged = nullptr;
    // The dictionary holds plain pointers, so entries for items of an earlier window must be gone
    // before initItems enters the present ones.
    m_dicItems.clear();
    initItems();
}

bool TQWndLayoutSetCtrl::isVisible()
{
    QWidget* shown = window();
    return shown && shown->isVisible();
}

// The call to window() comes first because loadWindow fills m_items. The index is not checked and
// must lie between 0 and kItemCount - 1.
TQViewLayoutItemArea* TQWndLayoutSetCtrl::Item(int index)
{
    window();
    return m_items[index];
}

TQViewLayoutItemArea* TQWndLayoutSetCtrl::itemForSplit(quint64 split)
{
    window();
    return m_dicItems.value(split, nullptr);
}

// Can be run again at will: inserting a key that is already there replaces its entry, and
// rebuildUI starts from the home frames. The maximum has to be read before rebuildUI, which works
// from the stored number.
void TQWndLayoutSetCtrl::initItems()
{
    platform::ui::PictureStore& pictures = platform::ui::PictureStore::Default();
    for (int i = 0; i < kItemCount; ++i)
    {
        if (kItems[i].keyed)
            m_dicItems.insert(kItems[i].split, m_items[i]);
        // Set up again while the maximum is unknown: the button keeps one picture.
        m_items[i]->imgBtn()->setStateImage(0, pictures.Picture(QLatin1String(kItems[i].picture)));
    }
    initItemAction();
    m_maxSplitNumber = m_maxSplitSource();
    rebuildUI();
}

// Makes the chooser the delegate of the items, so that a choice made on one arrives in itemChange.
void TQWndLayoutSetCtrl::initItemAction()
{
    for (int i = 0; i < kItemCount; ++i)
    {
        m_items[i]->setItemChangeDelegate(this);
        m_items[i]->bandLayout(kItems[i].mode, kItems[i].split);
    }
}

// Puts the items back in their home frames first, so the result depends on the maximum alone and
// not on an earlier call.
void TQWndLayoutSetCtrl::rebuildUI()
{
    const qint64 max = m_maxSplitNumber;
    for (int i = 0; i < kItemCount; ++i)
    {
        m_items[i]->setGeometry(m_homeFrames[i]);
        m_items[i]->show();
    }
    if (max <= 25)
    {
        for (quint64 hidden : {36u, 49u, 64u})
            m_items[IndexOfSplit(hidden)]->hide();
        // The last item moves up into the first place left free. With a maximum of 25 that is the
        // place of 36; with 16 the item for 25 is hidden too and its place is taken. The bottom
        // row is then empty either way.
        const quint64 pinpAt = max > 16 ? 36 : 25;
        if (max <= 16)
            m_items[IndexOfSplit(25)]->hide();
        item_PInP()->setGeometry(m_homeFrames[IndexOfSplit(pinpAt)]);
    }
    // One item row fewer below 26, counted from the full height: the set-up runs before every
    // showing while the maximum is 0, and must not take a row off each time.
    QWidget* shown = window();
    // The item for one video is neither hidden nor moved here, so it serves as the measure of a
    // row.
    const int rowHeight = m_items[IndexOfSplit(1)]->height();
    const int height = m_fullHeight - (max <= 25 ? rowHeight : 0);
    if (shown->height() != height)
    {
        // The frames are y-up: the bottom edge stays where it was.
        const QRect frame = shown->geometry();
        // QRect::bottom() is y + height - 1, hence the + 1. A frame at y 100 and 500 high that
        // shrinks to 400 gets y 599 + 1 - 400 = 200, and its bottom stays at 599.
        shown->setGeometry(frame.x(), frame.bottom() + 1 - height, frame.width(), height);
    }
}

// Zero stands for a maximum not known yet, so the set-up is repeated at showings until the source
// gives another number.
void TQWndLayoutSetCtrl::onBeforShowWindow()
{
    if (m_maxSplitNumber == 0)
        initItems();
}

// With no item marked this marks the meeting window's current layout; with one marked,
// updateItemChangeArea finds the same item and returns.
void TQWndLayoutSetCtrl::onAfterShowWindow()
{
    updateItemChangeArea(m_itemChanged);
}

void TQWndLayoutSetCtrl::languageChanged()
{
    window()->setWindowTitle(TQCommonString::getCommonStringByKey(QStringLiteral("systemLayoutSetWnd_Title")));
    for (int i = 0; i < kItemCount; ++i)
        m_items[i]->label()->setText(TQCommonString::getCommonStringByKey(QLatin1String(kItems[i].caption)));
}

// Negative values are turned away before the cast, which would make them huge unsigned numbers. A
// split without an item, such as 5, changes nothing.
void TQWndLayoutSetCtrl::itemChangeSplit(int split)
{
    if (split < 0)
        return;
    if (TQViewLayoutItemArea* item = itemForSplit(static_cast<quint64>(split)))
        itemChange(item);
}

void TQWndLayoutSetCtrl::itemChange(TQViewLayoutItemArea* item)
{
    updateItemChangeArea(item);
}

// Moves the mark only; the meeting window is not told. Null clears the mark.
void TQWndLayoutSetCtrl::SetChanged(TQViewLayoutItemArea* item)
{
    if (m_itemChanged)
        m_itemChanged->setIsChanged(false);
    m_itemChanged = item;
    if (item)
        item->setIsChanged(true);
}

void TQWndLayoutSetCtrl::updateItemChangeArea(TQViewLayoutItemArea* item)
{
    window();
    if (!item)
    {
        setWndState(m_frame.MainframeWndState());
        return;
    }
    // Choosing the marked item again sends no state and leaves the chooser open.
    if (item == m_itemChanged)
        return;
    const std::shared_ptr<RoomWndStateObj> current = m_frame.MainframeWndState();
    auto state = std::make_shared<RoomWndStateObj>();
    state->copy(current);
    state->layoutMode = item->layoutMode();
    // A change of mode drops the full area; going from split 4 to split 9 stays in mode 3 and
    // keeps what was copied.
    if (state->layoutMode != current->layoutMode)
    {
        state->fullArea->style = 0;
        state->fullArea->idSet.clear();
    }
    state->splitArea->userData = static_cast<qint32>(item->split());
    // The new item is recorded before the meeting window is called, so code that runs during the
    // call already finds the new choice. The QPointer turns null should the old item be deleted
    // meanwhile.
    const QPointer<TQViewLayoutItemArea> previous = m_itemChanged;
    m_itemChanged = item;
    m_frame.meetingRoomWndStateChanged(state);
    if (previous)
        previous->setIsChanged(false);
    item->setIsChanged(true);
    close();
}

void TQWndLayoutSetCtrl::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    window();
    if (!state)
        return;
    // Stays null, and so clears the mark, when no item fits. Mode 2 with user data 3 gives the
    // train item, mode 3 with 3 gives picture in picture, and mode 3 with 5 gives none. Mode 1
    // wins whatever the user data says.
    TQViewLayoutItemArea* item = nullptr;
    if (state->layoutMode == 1)
        item = item_Standard();
    else if (state->layoutMode == 2 && state->splitArea->userData == 3)
        item = item_Train();
    else if (state->splitArea->userData >= 0)
        item = itemForSplit(static_cast<quint64>(state->splitArea->userData));
    SetChanged(item);
}
