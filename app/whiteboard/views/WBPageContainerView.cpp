/*
 * Lays out one board page inside a scroll area and turns zooms, fits and scrolls into widget sizes
 * and scroller positions. A zoom given to setScale reaches ApplyScale, which settles the factor
 * and the fit mode; ResizeCurPageView then sizes the document and places the page, and the page
 * view is told the factor last. Edits travel up from the page view through closures that forward
 * to those set on the container. The user's scrolls leave through didScrollToPositon as
 * percentages of the document, and SetScrollPosition reads remote ones by the same measure.
 */
#include "whiteboard/views/WBPageContainerView.h"

#include "log/Log.h"
#include "platform/ui/QueuedCall.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace whiteboard {

namespace {

// The scroll to the top that follows a zoom waits for the layout to settle.
constexpr int kScrollToTopDelayMs = 200;

// The comparison is exact, so only the constants themselves ask for a fit: 6.9 is an ordinary
// factor, while 7.0 given to setScale is not a sevenfold zoom.
bool IsFitWidth(double scale)
{
    return scale == WBPageContainerView::kFitWidth || scale == WBPageContainerView::kFitWidthAlt;
}

bool IsFitPage(double scale)
{
    return scale == WBPageContainerView::kFitPage || scale == WBPageContainerView::kFitPageAlt;
}

bool UsableFactor(double scale)
{
    return std::isfinite(scale) && scale > 0;
}

} // namespace

// The constructor takes its geometry from the parent and installs an event filter on it, so it
// must not be reached with null.
WBPageContainerView* WBPageContainerView::initWithFrameAndWBInfo(QWidget* parent, const QSizeF& docSize, quint64 wbID)
{
    if (!parent)
        return nullptr;
    return new WBPageContainerView(parent, docSize, wbID);
}

WBPageContainerView::WBPageContainerView(QWidget* parent, const QSizeF& docSize, quint64 wbID)
    : QWidget(parent), m_wbID(wbID), m_pageReal(docSize), m_rotateSize(docSize), m_docSize(docSize),
      m_orientionMap{{0, 0}, {-180, 3}, {180, 3}, {-90, 1}, {270, 1}, {90, 2}, {-270, 2}}
{
    setGeometry(parent->rect());

    m_scrollView = new QScrollArea(this);
    m_scrollView->setGeometry(QRect(QPoint(0, 0), parent->size()));
    m_scrollView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_scrollView->viewport()->setAutoFillBackground(true);
    QPalette background = m_scrollView->viewport()->palette();
    background.setColor(QPalette::Window, QColor(235, 235, 235));
    m_scrollView->viewport()->setPalette(background);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The document's size is set by ResizeCurPageView; a resizable widget would be stretched by
    // the scroll area instead.
    m_scrollView->setWidgetResizable(false);

    m_document = new QWidget;
    m_document->setAutoFillBackground(false);
    m_document->resize(static_cast<int>(docSize.width() + m_marginLeft + m_marginRight),
                       static_cast<int>(docSize.height() + m_marginTop + m_marginBottom));
    // The scroll area takes ownership of the document here.
    m_scrollView->setWidget(m_document);

    m_page = new WBPageItemView(QRect(static_cast<int>(m_marginLeft), static_cast<int>(m_marginTop),
                                      static_cast<int>(docSize.width()), static_cast<int>(docSize.height())),
                                wbID, m_document);
    // The closures below look up the container's own closure when they are called, so one
    // installed after construction is still used. The guarded pointer makes a call that comes
    // after the container is gone do nothing.
    const QPointer<WBPageContainerView> self(this);
    m_page->setAddObjectBlock([self](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& shape) {
        if (self && self->m_addObjectBlock)
            self->m_addObjectBlock(id, page, shape);
    });
    m_page->setModifyObjectBlock([self](quint32 id, int page, const std::shared_ptr<WBGraphicsObj>& shape) {
        if (self && self->m_modifyObjectBlock)
            self->m_modifyObjectBlock(id, page, shape);
    });
    m_page->setDelObjectBlock([self](quint32 id, int page, quint32 objectID) {
        if (self && self->m_delObjectBlock)
            self->m_delObjectBlock(id, page, objectID);
    });
    // The page view never calls its scroll closure; the container reports scrolls itself.
    m_page->setSetScrollBlock([] {});

    // Only the user's actions on the scrollers are reported; the value settles after the signal.
    for (QScrollBar* bar : {m_scrollView->horizontalScrollBar(), m_scrollView->verticalScrollBar()})
        QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
            platform::ui::QueueCall(this, [this] { didScrollToPositon(); });
        });

    // The container follows its parent's size.
    parent->installEventFilter(this);
    ResizeCurPageView();
    autoScrollToTopLeft();
}

WBPageContainerView::~WBPageContainerView() = default;

// The event is only watched, not consumed, so the parent still handles its own resize. The new
// geometry leads to resizeEvent, which lays out the page.
bool WBPageContainerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void WBPageContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollView->setGeometry(rect());
    // A fit follows the visible area. The area may only now have its real size: a board's
    // container is laid out when its tab is first shown, after its first zoom was worked out.
    if (m_fitMode != 0)
        ApplyScale(m_fitMode);
    else
        ResizeCurPageView();
}

QSize WBPageContainerView::ContentSize() const
{
    // Worked out from the scroll area's own size: its viewport is laid out only later.
    return m_scrollView->maximumViewportSize();
}

// Reads m_rotateSize and m_scale, so both must be settled before the call. The document size is
// worked out twice: once to decide which scrollers are needed, and again with the area those
// scrollers leave.
void WBPageContainerView::ResizeCurPageView()
{
    if (m_curPage == static_cast<quint64>(-1) || !m_page)
        return;
    const double pageW = m_rotateSize.width() * m_scale;
    const double pageH = m_rotateSize.height() * m_scale;
    QSize content = ContentSize();
    double docW = std::max<double>(m_marginLeft + pageW + m_marginRight, content.width());
    double docH = std::max<double>(m_marginTop + pageH + m_marginBottom, content.height());
    // The content size is no larger than the scroll area, so only the page with its margins can
    // switch a scroller on.
    m_scrollView->setHorizontalScrollBarPolicy(docW > m_scrollView->width() ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(docH > m_scrollView->height() ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAlwaysOff);
    // Scrollers shown or hidden change the visible area, which the document fills at least.
    content = ContentSize();
    docW = std::max<double>(m_marginLeft + pageW + m_marginRight, content.width());
    docH = std::max<double>(m_marginTop + pageH + m_marginBottom, content.height());
    m_document->resize(static_cast<int>(docW), static_cast<int>(docH));
    KES_LOGI("doc  rect:{%g, %g}", docW, docH);
    // Across: centred; down: hanging from the top margin.
    const QRectF page((docW - pageW) * 0.5, static_cast<double>(m_marginTop), pageW, pageH);
    KES_LOGI("page rect:{{%g, %g}, {%g, %g}}", page.x(), page.y(), page.width(), page.height());
    m_page->setGeometry(page.toRect());
}

// The answer comes before the factor is looked at, so true does not mean it was accepted. The
// scroll to the top left follows even after a rejected factor, and replaces a position set in the
// meantime.
bool WBPageContainerView::setScale(double scale)
{
    platform::ui::QueueCall(this, [this, scale] { ApplyScale(scale); });
    QTimer::singleShot(kScrollToTopDelayMs, this, [this] { autoScrollToTopLeft(); });
    return m_page != nullptr;
}

// For a document of 800 x 600 in an area of 1000 x 600, fit width gives 1000 / 800 = 1.25, and fit
// page takes the smaller of 1.25 and 600 / 600, which is 1.0. Any other value is used as the
// factor itself.
void WBPageContainerView::ApplyScale(double scale)
{
    double factor = scale;
    const QSize content = ContentSize();
    if (IsFitWidth(scale) || IsFitPage(scale))
    {
        // Both sizes are divisors below; an empty document keeps the zoom it has.
        if (m_docSize.width() == 0 || m_docSize.height() == 0)
            return;
        factor = content.width() / m_docSize.width();
        if (IsFitPage(scale))
            factor = std::min(factor, content.height() / m_docSize.height());
    }
    // A zoom of 0 would collapse the page and later be divided by; the room's value is not trusted.
    if (!UsableFactor(factor))
        return;
    // Stored only after the checks, so a rejected value leaves the earlier zoom and fit mode in
    // force together.
    m_fitMode = IsFitWidth(scale) || IsFitPage(scale) ? scale : 0;
    m_scale = factor;
    // Worked out from m_docSize, so zooms do not build up: 1.5 followed by 2 gives twice the
    // document, not three times. m_rotateSize is left unscaled here, because ResizeCurPageView
    // multiplies it by m_scale itself.
    m_pageReal = m_docSize * factor;
    ResizeCurPageView();
    if (m_page)
        m_page->setPageScale(factor);
}

// Only the page view is told. Its pages start at 1, whereas m_curPage, which InitView sets, starts
// at 0.
void WBPageContainerView::SetCurPage(quint64, int nPage)
{
    if (m_page)
        m_page->setInt_Page(nPage < 1 ? 1 : nPage);
}

bool WBPageContainerView::RotateWithAngle(int)
{
    return true;
}

// The document is measured when the queued call runs, not when the position arrives. With a
// document 2000 high in a view of 600, y = 25 scrolls to 500, while y = 90 asks for 1800 and stops
// at the scroller's maximum of 1400.
void WBPageContainerView::SetScrollPosition(quint64, double x, double y)
{
    platform::ui::QueueCall(this, [this, x, y] {
        const QSize document = m_document->size();
        QScrollBar* across = m_scrollView->horizontalScrollBar();
        QScrollBar* down = m_scrollView->verticalScrollBar();
        // Measured from the document's top; the scrollers keep the position in range.
        const double yOff = document.height() * y / 100.0;
        const double xOff = document.width() * x / 100.0;
        // A NaN would pass through the clamp and has no defined conversion to int. The axes are
        // checked apart, so a bad x does not hold back a good y.
        if (std::isfinite(yOff))
            down->setValue(static_cast<int>(std::clamp<double>(yOff, down->minimum(), down->maximum())));
        if (std::isfinite(xOff))
            across->setValue(static_cast<int>(std::clamp<double>(xOff, across->minimum(), across->maximum())));
    });
}

// The inverse of SetScrollPosition: the share is taken of the whole document, not of the
// scroller's range. A document 2000 high in a view of 600 reports 70 at the very bottom (1400 of
// 2000), not 100. Positions set with setValue do not trigger the scroller's action signal, so a
// remote scroll is not echoed back.
void WBPageContainerView::didScrollToPositon()
{
    const QSize document = m_document->size();
    if (document.width() <= 0 || document.height() <= 0)
        return;
    const double x = m_scrollView->horizontalScrollBar()->value() * 100.0 / document.width();
    const double y = m_scrollView->verticalScrollBar()->value() * 100.0 / document.height();
    // Called through a copy, so the running function survives if the handler replaces the
    // container's closure.
    const ScrollClosure report = m_setScrollBlock;
    if (report)
        report(static_cast<quint32>(m_wbID), x, y);
}

void WBPageContainerView::autoScrollToTopLeft()
{
    m_scrollView->horizontalScrollBar()->setValue(0);
    m_scrollView->verticalScrollBar()->setValue(0);
}

bool WBPageContainerView::setBackgroundColor(const QColor& color)
{
    const QPointer<WBPageItemView> page = m_page;
    return page ? page->setBKColor(color) : false;
}

bool WBPageContainerView::setIndicator(const QPointF& point)
{
    const QPointer<WBPageItemView> page = m_page;
    return page ? page->setIndicator(point) : false;
}

// The page view gets shapes of its own because the model's list shares its shapes with whoever
// read it. Nulls are dropped, the order is kept, and an empty list is handed over too.
bool WBPageContainerView::reDraw(const WBShapeList& shapes)
{
    const QPointer<WBPageItemView> page = m_page;
    if (!page)
        return false;
    WBShapeList copies;
    copies.reserve(shapes.size());
    for (const std::shared_ptr<WBGraphicsObj>& shape : shapes)
        if (shape)
            copies.append(shape->copyWithZone());
    return page->setPageData(std::move(copies));
}

void WBPageContainerView::saveWhiteBoard()
{
    if (!m_page)
        return;
    // The flag must be up before the paint that update() schedules. The saving has not happened
    // yet when this returns.
    m_page->setSavingWB(true);
    m_page->update();
}

void WBPageContainerView::Enable(quint64, bool, bool) {}
void WBPageContainerView::SetFollowPage(bool) {}
void WBPageContainerView::UpdateToolBar(quint64) {}
void WBPageContainerView::SetTotalPage(quint64, int) {}
void WBPageContainerView::SetMessage(quint64, const QString&) {}
void WBPageContainerView::SetProgress(quint64, int) {}
void WBPageContainerView::SetCurTool(quint64, int) {}
void WBPageContainerView::SetViewSize(quint64, int, int) {}
// The output values are left untouched, here and in GetScrollRealPosition, so a caller has to
// initialise them.
void WBPageContainerView::GetViewOrg(quint64, int*, int*) {}
void WBPageContainerView::NextAnimation(quint64) {}
void WBPageContainerView::ClearWB() {}
void WBPageContainerView::ActiveWB(quint64) {}
void WBPageContainerView::CloseWB(quint64) {}
void WBPageContainerView::SetScrollRealPosition(quint64, int, int, bool) {}
void WBPageContainerView::GetScrollRealPosition(quint64, int*, int*) {}
void WBPageContainerView::WrongFormat(quint64) {}

void* WBPageContainerView::GetWndHandle(quint64)
{
    return nullptr;
}

int WBPageContainerView::GetWBIndex(quint64)
{
    return 0;
}

// A fixed answer whatever the index; the board's id comes from int_WBID.
quint64 WBPageContainerView::GetWBID(int)
{
    return 0;
}

int WBPageContainerView::GetWBCount()
{
    return 0;
}

int WBPageContainerView::MessageBox(const QString&, int)
{
    return 0;
}

void WBPageContainerView::SetCurZoom(quint64, int nZoom)
{
    if (nZoom > 0)
    {
        // The value is a percentage here, not a factor: 150 becomes 1.5. No value asks for a fit
        // on this path, so 700 is a true sevenfold zoom.
        m_scale = nZoom / 100.0;
        // Without this the next resize would work out the old fit again and replace the factor.
        m_fitMode = 0;
    }
    ResizeCurPageView();
    autoScrollToTopLeft();
    if (m_page)
        m_page->update();
}

void WBPageContainerView::GetWndSize(quint64, int* width, int* height)
{
    const QRect frame = m_scrollView->geometry();
    // The margins are unsigned; taking them off as a double lets a frame smaller than its margins
    // give a negative number instead of wrapping round. Either pointer may be null.
    if (width)
        *width = static_cast<int>(frame.width() - static_cast<double>(m_marginLeft + m_marginRight));
    if (height)
        *height = static_cast<int>(frame.height() - static_cast<double>(m_marginTop + m_marginBottom));
}

// The page alone at the present zoom, without margins: 800 x 600 at 1.5 gives 1200 x 900, with
// fractions cut off.
void WBPageContainerView::GetViewSize(quint64, int* width, int* height)
{
    if (width)
        *width = static_cast<int>(m_rotateSize.width() * m_scale);
    if (height)
        *height = static_cast<int>(m_rotateSize.height() * m_scale);
}

// The rectangle is not used; the whole page view is repainted.
void WBPageContainerView::UpdateRect(quint64, int, int, int, int, bool)
{
    if (m_page)
        m_page->update();
}

void WBPageContainerView::UpdateDocument(quint64)
{
    if (m_page)
        m_page->update();
}

// The colour given here is not used; setBackgroundColor is what hands one to the page view.
void WBPageContainerView::OnUpdateViewBkColor(quint64, quint32)
{
    if (m_page)
        m_page->update();
}

bool WBPageContainerView::AddWB(quint64, const QString&, int)
{
    // The policies hold until the next ResizeCurPageView, which decides them afresh.
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return false;
}

bool WBPageContainerView::resetLeftTop()
{
    autoScrollToTopLeft();
    return true;
}

void WBPageContainerView::InitView(quint64, int nTotalPage, int nPage, int nZoom, int width, int height,
                                   const QString&, int, quint32)
{
    // A zoom of 0 or below would divide by 0 or turn the page inside out.
    if (nZoom > 0)
    {
        const int percent = 100 / nZoom;
        m_pageReal = QSizeF(static_cast<double>(width) * percent, static_cast<double>(height) * percent);
    }
    // With no pages the last index is kept at 0, since std::clamp needs its upper bound not to be
    // below the lower one. With 5 pages, page 9 becomes 4.
    const int last = std::max(nTotalPage - 1, 0);
    // Clamped before the cast: a page of -1 would otherwise become the unsigned value at which
    // ResizeCurPageView gives up.
    m_curPage = static_cast<quint64>(std::clamp(nPage, 0, last));
    // Must come before the layout, which reads m_rotateSize and not m_pageReal.
    resetRotateSize();
    ResizeCurPageView();
    autoScrollToTopLeft();
}

void WBPageContainerView::resetRotateSize()
{
    // Orientations 1 and 2 are the quarter turns in m_orientionMap (-90 or 270, and 90 or -270),
    // where width and height change places: 800 x 600 becomes 600 x 800. Upright (0) and half a
    // turn (3) keep the size.
    if (m_orientation == 1 || m_orientation == 2)
        m_rotateSize = m_pageReal.transposed();
    else
        m_rotateSize = m_pageReal;
}

} // namespace whiteboard
