// One whiteboard's tab in the meeting data area: a top bar with the mark and save buttons and
// the page, zoom and background pop-ups, and below it the page container that shows the current
// page. Its board model holds the per-page shape lists; the item hands the current page's list
// to the container whenever it changes.
//
// The user's zoom, background and page choices are announced with the notifications
// "userSetScaleForWBPageNotification" {"dwWBID", "nZoom"}, "userSetBKColorForWBPageNotification"
// {"dwWBID", "nColor"} and "userSetCurPageIndexWBNotification" {"dwWBID", "nPage"} of the default
// notification centre; the item is the poster and the two keys are the user information. The
// user's own edits go out through the closures the whiteboard controller installs.
//
// Main thread only: the controller files the room's events in the board model on the core's
// thread and asks the item to draw on the main thread. A value that arrives before the page view
// exists waits in the model and is applied when the view is loaded.
#pragma once

#include "meeting/data/TQViewMeetingDataItemCtrl.h"
#include "whiteboard/views/WBBoardModel.h"
#include "whiteboard/views/WBPageContainerView.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace whiteboard {

class TQViewWhiteBoardItemCtrl final : public TQViewMeetingDataItemCtrl
{
public:
    using ObjectClosure = std::function<void(quint32 wbID, int page, const std::shared_ptr<WBGraphicsObj>& obj)>;
    using DeleteClosure = std::function<void(quint32 wbID, int page, quint32 objectID)>;
    using ScrollClosure = std::function<void(quint32 wbID, double x, double y)>;

    // The background colours of the menu's tags 1 to 6, in that order.
    static const std::array<QColor, 6>& BackgroundColors();
    // The zoom factors of the zoom menu's tags 0 to 6.
    static const std::array<double, 7>& ScaleFactors();

    // A new board model from the values, and its item. Without a colour the background waits
    // for the room's.
    static std::shared_ptr<TQViewWhiteBoardItemCtrl> initWithWBID(quint32 wbID, const QSizeF& pageSize, int nTotalPage,
                                                                  int nPage, int nZoom, const QString& lpszMessage,
                                                                  int nProgress, const std::optional<QColor>& nColor,
                                                                  const QPointF& indicatorPoint);
    // The item of a board model the controller filed already.
    explicit TQViewWhiteBoardItemCtrl(std::shared_ptr<WBBoardModel> model);
    ~TQViewWhiteBoardItemCtrl() override;

    const std::shared_ptr<WBBoardModel>& model() const { return m_model; }
    qint32 nID() const { return static_cast<qint32>(m_model->nID()); }
    QSizeF cgPageSize() const { return m_model->cgPageSize(); }
    qint32 nCurPage() const { return m_model->nCurPage(); }
    qint32 nPageCount() const { return m_model->nPageCount(); }
    qint32 nZoom() const { return m_model->nZoom(); }
    quint64 int_BackgroundColor() const { return m_backgroundTag; }

    // The widgets, once the view is loaded.
    QWidget* view_TopArea() const { return m_topArea; }
    QPushButton* Btn_Mark() const { return m_markButton; }
    QPushButton* Btn_Save() const { return m_saveButton; }
    QComboBox* popBtn_Page() const { return m_pageMenu; }
    QComboBox* popBtn_Scale() const { return m_scaleMenu; }
    QComboBox* popBtn_BackgroundColor() const { return m_backgroundMenu; }
    QWidget* view_BottomArea() const { return m_bottomArea; }
    WBPageContainerView* containerView() const { return m_container; }

    void setAddObjectBlock(ObjectClosure block) { m_addObjectBlock = std::move(block); }
    void setModifyObjectBlock(ObjectClosure block) { m_modifyObjectBlock = std::move(block); }
    void setDelObjectBlock(DeleteClosure block) { m_delObjectBlock = std::move(block); }
    void setSetScrollBlock(ScrollClosure block) { m_setScrollBlock = std::move(block); }
    void setMarkToolWindowBlock(std::function<void()> block) { m_markToolWindowBlock = std::move(block); }

    void viewDidLoad() override;
    void languageChanged() override;
    void viewDidResize() override;
    // A line above the pages that says why something of the board is missing (a picture that
    // could not be received); it stays while the board is open. The text shown, empty when none.
    void showNotice(const QString& text);
    QString notice() const;
    void onItemClosed() override;

    // Selects the zoom item of the factor and hands the factor to the container; false while
    // there is no page view.
    bool setScale(double factor);
    // Selects the background item of a table colour; the colour reaches the page view now, or
    // when it exists (false until then).
    bool setBackGroundColor(const QColor& color);
    void SetCurPage(int page) override;
    // Redraws the current page when the page is -1 or the current one.
    void draw(int page);
    // The room's shape events: the page's list changes, and the page is drawn when it is shown.
    void onDraw(const std::shared_ptr<WBGraphicsObj>& obj, int page);
    void onDelete(quint32 objectID, int page);
    void SetScrollPosition(quint64 wbID, double x, double y);
    bool setIndicator(const QPointF& point);
    // Accepted; no rotation is shown.
    bool RotateWithAngle(int angle);
    void resetWBTopLeft() override {}
    // The data area lets the main speaker choose pages.
    void UpdateWBBtnPage(bool enable) override;

    // The controls' actions.
    void clickMarkButton();
    void clickSaveButton();
    void whenScaleMenuChanged(qint64 tag);
    void whenBackGroundColorMenuChanged(qint64 tag);
    void whenPageMenuChanged(qint64 tag);

protected:
    QWidget* loadView() override;

private:
    void initPopBtnMenu();
    void TitleControls();
    void PostChoice(const char* name, const char* key, int value);

    std::shared_ptr<WBBoardModel> m_model;
    quint64 m_backgroundTag = 1;

    QPointer<QWidget> m_topArea;
    QPointer<QPushButton> m_markButton;
    QPointer<QPushButton> m_saveButton;
    QPointer<QComboBox> m_pageMenu;
    QPointer<QComboBox> m_scaleMenu;
    QPointer<QComboBox> m_backgroundMenu;
    QPointer<QWidget> m_bottomArea;
    QPointer<QLabel> m_notice;
    QPointer<WBPageContainerView> m_container;

    ObjectClosure m_addObjectBlock;
    ObjectClosure m_modifyObjectBlock;
    DeleteClosure m_delObjectBlock;
    ScrollClosure m_setScrollBlock;
    std::function<void()> m_markToolWindowBlock;
    // Tells the container's closures whether the item is still there.
    std::shared_ptr<TQViewWhiteBoardItemCtrl*> m_self;
};

} // namespace whiteboard
