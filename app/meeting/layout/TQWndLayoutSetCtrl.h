// The layout chooser: a small window of picture items for the standard, train, split and
// picture-in-picture layouts. It marks the layout in force; choosing another item builds a new
// window state from the meeting window's current one and hands it to the meeting window, which
// applies and shares it, and closes the chooser. The meeting window's layout menu commands come
// through itemChange too, so this is the one place a layout choice becomes a window state.
// Split items above the room's maximum number of videos are hidden by rows. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"
#include "meeting/layout/TQViewLayoutItemArea.h"
#include "uikit/windows/TQWindowController.h"

#include <QMap>
#include <QPointer>

#include <functional>

class TQVideoAreaWindow;

class TQWndLayoutSetCtrl final : public TQWindowController,
                                 public MeetingLayoutChooser,
                                 public TQViewLayoutItemDelegate
{
public:
    // The room's largest number of videos as the chooser reads it (the public login type takes
    // the room configuration's, others 64); replaceable for tests.
    using MaxSplitSource = std::function<qint64()>;

    // The window is the meeting window; not owned.
    explicit TQWndLayoutSetCtrl(TQVideoAreaWindow& window, MaxSplitSource maxSplit = {});
    ~TQWndLayoutSetCtrl() override;

    // --- MeetingLayoutChooser ----------------------------------------------------------------
    void showTQWindow() override { TQWindowController::showTQWindow(); }
    bool isVisible() override;
    void close() override { TQWindowController::close(); }
    void languageChanged() override;
    void itemChangeStandard() override { itemChange(item_Standard()); }
    void itemChangeTrain() override { itemChange(item_Train()); }
    void itemChangeSplit(int split) override;
    // Marks the item of the state without applying anything.
    void setWndState(const std::shared_ptr<RoomWndStateObj>& state) override;

    void itemChange(TQViewLayoutItemArea* item) override;
    // A chosen item, or nothing to mark the meeting window's current layout.
    void updateItemChangeArea(TQViewLayoutItemArea* item);
    void initItems();
    void initItemAction();
    void rebuildUI();

    void windowDidLoad() override;
    void onBeforShowWindow() override;
    void onAfterShowWindow() override;

    // --- Properties ------------------------------------------------------------------------
    QWidget* view_ItemsArea() { return window(), m_viewItemsArea; }
    TQViewLayoutItemArea* item_Standard() { return Item(0); }
    TQViewLayoutItemArea* item_Train() { return Item(1); }
    TQViewLayoutItemArea* item_PInP() { return Item(kItemCount - 1); }
    // The split item under the split value (3 is picture in picture); null when there is none.
    TQViewLayoutItemArea* itemForSplit(quint64 split);
    qint64 int_maxSplitNumber() const { return m_maxSplitNumber; }
    TQViewLayoutItemArea* item_Changed() const { return m_itemChanged; }

    static constexpr int kItemCount = 14;

protected:
    QWidget* loadWindow() override;

private:
    TQViewLayoutItemArea* Item(int index);
    void SetChanged(TQViewLayoutItemArea* item);

    TQVideoAreaWindow& m_frame;
    MaxSplitSource m_maxSplitSource;
    QWidget* m_viewItemsArea = nullptr;
    TQViewLayoutItemArea* m_items[kItemCount] = {};
    // Where each item sits while every row shows.
    QRect m_homeFrames[kItemCount];
    QMap<quint64, TQViewLayoutItemArea*> m_dicItems;
    qint64 m_maxSplitNumber = 0;
    QPointer<TQViewLayoutItemArea> m_itemChanged;
    // The window's height with every row.
    int m_fullHeight = 0;
};
