// The scrolling frame of one whiteboard: a scroll area whose document holds the board's page
// view. It sizes the page for the zoom (centred across, hanging from the top), offers the fit
// modes (a fit is worked out again whenever the container's size changes), exchanges the
// visible part with the other participants as percentages of the document, and passes the
// board tab's requests on to the page view and the page view's edits back through its own
// closures.
//
// Only the user's own scrolling is reported; moves made here (a remote scroll, a layout) are not.
// setScale and SetScrollPosition may be called from any thread and do their work on the main
// thread; setBackgroundColor, setIndicator and reDraw hand their value to the page view from any
// thread. Everything else runs on the main thread.
#pragma once

#include "whiteboard/views/WBPageItemView.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <map>

class QScrollArea;

namespace whiteboard {

class WBPageContainerView final : public QWidget
{
public:
    using ScrollClosure = std::function<void(quint32 wbID, double x, double y)>;

    // The zoom values that ask for a fit instead of a factor.
    static constexpr double kFitWidth = 7.0;
    static constexpr double kFitWidthAlt = -0.01;
    static constexpr double kFitPage = 8.0;
    static constexpr double kFitPageAlt = -0.02;

    // A container filling the parent, with a page of that size for the board; null without a
    // parent. The parent owns it.
    static WBPageContainerView* initWithFrameAndWBInfo(QWidget* parent, const QSizeF& docSize, quint64 wbID);
    ~WBPageContainerView() override;

    void setAddObjectBlock(WBPageItemView::ShapeClosure closure) { m_addObjectBlock = std::move(closure); }
    void setModifyObjectBlock(WBPageItemView::ShapeClosure closure) { m_modifyObjectBlock = std::move(closure); }
    void setDelObjectBlock(WBPageItemView::DeleteClosure closure) { m_delObjectBlock = std::move(closure); }
    void setSetScrollBlock(ScrollClosure closure) { m_setScrollBlock = std::move(closure); }

    // --- The board tab's requests --------------------------------------------------------------
    // A factor, or a fit mode; a factor that is not finite and above 0 (or a fit of an empty
    // page or area) is ignored. Answers at once whether there is a page view.
    bool setScale(double scale);
    // Page 1 for a page below 1.
    void SetCurPage(quint64 wbID, int nPage);
    // Accepted; the page stays upright.
    bool RotateWithAngle(int angle);
    // Another participant's view, in percent of the document.
    void SetScrollPosition(quint64 wbID, double x, double y);
    bool setBackgroundColor(const QColor& color);
    bool setIndicator(const QPointF& point);
    // The page view gets copies of the shapes.
    bool reDraw(const WBShapeList& shapes);
    // The page view saves the page during its next drawing.
    void saveWhiteBoard();

    // --- View operations the board's interface carries (most do nothing) -----------------------
    void Enable(quint64 wbID, bool bEnableDoc, bool bEnableSave);
    void SetFollowPage(bool follow);
    void UpdateToolBar(quint64 wbID);
    void SetTotalPage(quint64 wbID, int nTotalPage);
    void SetMessage(quint64 wbID, const QString& lpszMessage);
    void SetProgress(quint64 wbID, int nProgress);
    void SetCurTool(quint64 wbID, int CurrentTool);
    void SetViewSize(quint64 wbID, int width, int height);
    void GetViewOrg(quint64 wbID, int* x, int* y);
    void NextAnimation(quint64 wbID);
    void ClearWB();
    void ActiveWB(quint64 wbID);
    void CloseWB(quint64 wbID);
    void SetScrollRealPosition(quint64 wbID, int x, int y, bool bSendScrollInfo);
    void GetScrollRealPosition(quint64 wbID, int* x, int* y);
    void WrongFormat(quint64 wbID);
    void* GetWndHandle(quint64 wbID);
    int GetWBIndex(quint64 wbID);
    quint64 GetWBID(int index);
    int GetWBCount();
    int MessageBox(const QString& text, int uType);
    // A zoom in percent; 0 or below keeps the factor but lays out and scrolls to the top again.
    void SetCurZoom(quint64 wbID, int nZoom);
    void GetWndSize(quint64 wbID, int* width, int* height);
    void GetViewSize(quint64 wbID, int* width, int* height);
    void UpdateRect(quint64 wbID, int left, int top, int right, int bottom, bool bEraseBk);
    void UpdateDocument(quint64 wbID);
    void OnUpdateViewBkColor(quint64 wbID, quint32 nColor);
    // Hides both scrollers; false.
    bool AddWB(quint64 wbID, const QString& lpszName, int nDocType);
    bool resetLeftTop();
    // The page size at a zoom in percent (0 or below is ignored) and the page in range.
    void InitView(quint64 wbID, int nTotalPage, int nPage, int nZoom, int width, int height,
                  const QString& lpszMessage, int nProgress, quint32 nColor);
    void resetRotateSize();

    // --- State ---------------------------------------------------------------------------------
    QScrollArea* scrollView_WB() const { return m_scrollView; }
    QWidget* view_ScrollViewDocument() const { return m_document; }
    WBPageItemView* view_Page() const { return m_page; }
    double float_Scale() const { return m_scale; }
    quint64 int_WBID() const { return m_wbID; }
    quint64 int_CurPage() const { return m_curPage; }
    qint64 wb_Oriention() const { return m_orientation; }
    QSizeF size_PageReal() const { return m_pageReal; }
    QSizeF size_RotateSize() const { return m_rotateSize; }
    QSizeF docSize() const { return m_docSize; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WBPageContainerView(QWidget* parent, const QSizeF& docSize, quint64 wbID);

    // The visible area of the document with the scrollers as they are now.
    QSize ContentSize() const;
    void ResizeCurPageView();
    void autoScrollToTopLeft();
    void didScrollToPositon();
    void ApplyScale(double scale);

    WBPageItemView::ShapeClosure m_addObjectBlock;
    WBPageItemView::ShapeClosure m_modifyObjectBlock;
    WBPageItemView::DeleteClosure m_delObjectBlock;
    ScrollClosure m_setScrollBlock;

    QScrollArea* m_scrollView = nullptr;
    QWidget* m_document = nullptr;
    QPointer<WBPageItemView> m_page;

    quint64 m_marginLeft = 0;
    quint64 m_marginTop = 0;
    quint64 m_marginRight = 0;
    quint64 m_marginBottom = 0;
    qint64 m_orientation = 0;
    quint64 m_curPage = 0;
    double m_scale = 1.0;
    // The fit mode in force (one of the k-Fit values); 0 while the zoom is a factor.
    double m_fitMode = 0;
    quint64 m_wbID = 0;
    QSizeF m_pageReal;
    QSizeF m_rotateSize;
    QSizeF m_docSize;
    std::map<int, qint64> m_orientionMap;
};

} // namespace whiteboard
