// The page view's editing: the mouse with the palette's tool, the text box, the eraser, the
// selection, picture insertion and the palette's reset.
#include "whiteboard/views/WBPageItemView.h"

#include "meeting/hosts/BoardHost.h"
#include "platform/ui/KeyWindow.h"
#include "shell/GlobalMethods.h"
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"
#include "whiteboard/views/WBTextField.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>

#include <cmath>

namespace whiteboard {

namespace {

// Gives a pointer into the shape's own point list, so edits through it change the shape, and it
// lasts only as long as the shape does. Null for a shape that is not a WBPointGraphics.
QList<QPointF>* Points(WBGraphicsObj& shape)
{
    auto* points = dynamic_cast<WBPointGraphics*>(&shape);
    return points ? &points->m_point : nullptr;
}

// Shapes the eraser and the select tool can reach: numbered by the core and with points.
QList<QPointF>* ReachablePoints(WBGraphicsObj& shape)
{
    // createGraphic sets m_id to 0, so a new shape can't be erased or selected until it has been
    // given another number.
    QList<QPointF>* points = Points(shape);
    return shape.m_id != 0 && points && !points->isEmpty() ? points : nullptr;
}

// Decides how the eraser tests a shape: these types segment by segment, the others by the box
// around their points.
bool IsLineLike(qint64 type)
{
    return type == kTypeBeeLine || type == kTypeArrow || type == kTypePencil || type == kTypeMaskPencil;
}

double Distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The sign tells on which side of the line from origin through a the point b lies, and 0 means on
// it. With origin (0,0), a (10,0) and b (5,3) the result is 10 * 3 - 0 * 5 = 30.
double Cross(const QPointF& origin, const QPointF& a, const QPointF& b)
{
    return (a.x() - origin.x()) * (b.y() - origin.y()) -
           (a.y() - origin.y()) * (b.x() - origin.x());
}

// The two segments cross each other (touching counts).
bool Crossing(const QPointF& p, const QPointF& q, const QPointF& a, const QPointF& b)
{
    // Each segment must have the other's ends on opposite sides of it, or on it. For (0,0)-(10,0)
    // and (5,-5)-(5,5) the pairs are -50, 50 and 50, -50, so they cross.
    const double pqa = Cross(p, q, a), pqb = Cross(p, q, b);
    const double abp = Cross(a, b, p), abq = Cross(a, b, q);
    return ((pqa <= 0 && pqb >= 0) || (pqa >= 0 && pqb <= 0)) &&
           ((abp <= 0 && abq >= 0) || (abp >= 0 && abq <= 0)) &&
           !(pqa == 0 && pqb == 0); // collinear: left to the end-point tests
}

// Some point of the segment from p to q lies in the box (minimum edges inside, maximum edges
// outside): the segment clipped to the closed box, then its middle tested against the half-open
// one, so that a segment that only runs along or touches a maximum edge stays out.
bool SegmentEntersBox(const QRectF& box, const QPointF& p, const QPointF& q)
{
    if (WBPageItemView::BoxContains(box, p) || WBPageItemView::BoxContains(box, q))
        return true;
    const double dx = q.x() - p.x(), dy = q.y() - p.y();
    // The part of the segment still inside the box, as fractions of the way from p to q; each clip
    // call below can only narrow it.
    double enter = 0, leave = 1;
    // Clips against one edge: towards is how far the whole segment moves towards that edge, room
    // how far p is from it on the inner side. A segment parallel to the edge has towards 0 and
    // passes only if it isn't beyond the edge, which also avoids a division by 0.
    const auto clip = [&](double towards, double room)
    {
        if (towards == 0)
            return room >= 0;
        const double t = room / towards;
        if (towards < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!(clip(-dx, p.x() - box.left()) && clip(dx, box.right() - p.x()) &&
          clip(-dy, p.y() - box.top()) && clip(dy, box.bottom() - p.y())))
        return false;
    // For a box from (0,0) to (10,10), the segment (-5,5)-(15,5) is clipped to 0.25..0.75 and its
    // middle (5,5) is inside. The segment (10,-5)-(10,15) gets the same range, but its middle
    // (10,5) is on the right edge and so outside.
    const double middle = (enter + leave) / 2;
    return WBPageItemView::BoxContains(box, QPointF(p.x() + middle * dx, p.y() + middle * dy));
}

} // namespace

// Has a side effect on every call: the shared palette's two closures are set to this view again,
// even when the caller only wants to read the tool. The closures hold a QPointer, so they do
// nothing once the view is gone.
TQMarkToolWhiteBoardCtrl* WBPageItemView::markTool()
{
    if (!m_markTool)
        m_markTool = TQMarkToolWhiteBoardCtrl::shareInstance();
    if (!m_markTool)
        return nullptr;
    // The palette's closures lead to the page view that drew or was edited last.
    m_markTool->setAddPictureObjectBlock([self = QPointer(this)](const QString& path, const QString& id) {
        if (self)
            self->InsertPicture(path, id);
    });
    m_markTool->setResetWBGraphicsBlock([self = QPointer(this)] {
        if (self)
            self->ResetGraphics();
    });
    return m_markTool;
}

qint64 WBPageItemView::ToolCode()
{
    TQMarkToolWhiteBoardCtrl* palette = markTool();
    return palette ? palette->objectType() : 0;
}

bool WBPageItemView::validObjectType()
{
    // Relies on the drawing tools' codes lying between kTypeBeeLine and kTypeText; the mouse
    // handlers repeat the same range test.
    const qint64 tool = ToolCode();
    return tool >= kTypeBeeLine && tool <= kTypeText;
}

// Makes an unselected shape without points, styled from the palette's current settings; the caller
// fills in the points. Null for a type not in the switch, and without a palette the shape comes
// back with its style untouched.
std::shared_ptr<WBGraphicsObj> WBPageItemView::createGraphic(qint64 type)
{
    std::shared_ptr<WBGraphicsObj> shape;
    switch (type)
    {
    case kTypeBeeLine: shape = std::make_shared<WBBeeLineGraphics>(); break;
    case kTypeArrow: shape = std::make_shared<WBArrowGraphics>(); break;
    case kTypePencil: shape = std::make_shared<WBPencilGraphics>(); break;
    case kTypeMaskPencil: shape = std::make_shared<WBMaskPencilGraphics>(); break;
    case kTypeRect: shape = std::make_shared<WBRectGraphics>(); break;
    case kTypeRoundRect: shape = std::make_shared<WBRoundRectGraphics>(); break;
    case kTypeEllipse: shape = std::make_shared<WBEllipseGraphics>(); break;
    case kTypeText: shape = std::make_shared<WBTextGraphics>(); break;
    case kTypePicture: shape = std::make_shared<WBPictureGraphics>(); break;
    default: return nullptr;
    }
    shape->m_obj_type = type;
    shape->m_id = 0;
    shape->selected = false;
    TQMarkToolWhiteBoardCtrl* palette = markTool();
    if (!palette)
        return shape;
    // Unchecked cast: every class made in the switch has to derive from WBLineGraphics, and so
    // must one added later.
    auto& line = static_cast<WBLineGraphics&>(*shape);
    line.m_point.clear();
    line.m_point_color = palette->strokeColor();
    // Kept in eight bits, so 255 is the widest line that fits.
    line.m_point_width = static_cast<quint8>(palette->lineWidth());
    line.m_line_style = palette->lineStyle();
    if (type == kTypeRect || type == kTypeRoundRect || type == kTypeEllipse)
    {
        // The type test above is what makes this unchecked cast valid.
        auto& plane = static_cast<WBPlaneGraphics&>(*shape);
        plane.m_fill_mode = palette->fillMode();
        plane.m_brush_color = palette->fillColor();
    }
    if (type == kTypeText)
    {
        auto& text = static_cast<WBTextGraphics&>(*shape);
        text.m_text_font = palette->font();
        text.m_text_color = palette->textColor();
    }
    return shape;
}

// Corners and edge middles, clockwise from the top left: a 10 by 4 box at (0,0) gives (0,0),
// (5,0), (10,0), (10,2), (10,4), (5,4), (0,4), (0,2). A box without width or height gives no
// points, and ReachablePoints then passes the shape over.
QList<QPointF> WBPageItemView::pointsArrWithRect(const QRectF& rect)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (w == 0 || h == 0)
        return {};
    return {{x, y}, {x + w / 2, y}, {x + w, y}, {x + w, y + h / 2},
            {x + w, y + h}, {x + w / 2, y + h}, {x, y + h}, {x, y + h / 2}};
}

// Half-open, unlike QRectF::contains, which counts all edges: a box from 0 to 10 holds 0 but not
// 10, and one without width or height holds nothing.
bool WBPageItemView::BoxContains(const QRectF& box, const QPointF& point)
{
    return point.x() >= box.x() && point.x() < box.x() + box.width() && point.y() >= box.y() &&
           point.y() < box.y() + box.height();
}

// True if the point is within kEraserTolerance of the segment. The distance to the endless line is
// tested first, then the position t along it, 0 at the begin point and 1 at the end point.
bool WBPageItemView::point(const QPointF& point, const QPointF& isInLineBeginPoint, const QPointF& endPoint)
{
    const QPointF& a = isInLineBeginPoint;
    const QPointF& b = endPoint;
    const double dy = b.y() - a.y();
    const double ex = a.x() - b.x();
    const double c = a.y() * b.x() - a.x() * b.y();
    const double l2 = dy * dy + ex * ex;
    const double d = std::fabs(dy * point.x() + ex * point.y() + c) / std::sqrt(l2);
    // Written as a negation on purpose: if both ends are the same, d is 0 / 0, not a number, and
    // this form then returns false where d > kEraserTolerance would let it through.
    if (!(d <= kEraserTolerance))
        return false;
    // Measured along the segment, so that a vertical segment has a position too.
    const double t = ((point.x() - a.x()) * (b.x() - a.x()) + (point.y() - a.y()) * (b.y() - a.y())) / l2;
    // Beyond an end the distance to the line says too little. For (0,0)-(10,0) the point (13,0)
    // has d = 0 but t = 1.3, and what counts is its distance of 3 from the end.
    if (t > 1)
        return Distance(point, b) <= kEraserTolerance;
    if (t < 0)
        return Distance(point, a) <= kEraserTolerance;
    return true;
}

// Tests one step of the eraser's trail, from and to, against one segment of a shape. Crossing is
// needed besides the four end-point tests, since two long segments can cross with all their ends
// far apart.
bool WBPageItemView::SegmentsWithinTolerance(const QPointF& from, const QPointF& to,
                                             const QPointF& isInLineBeginPoint,
                                             const QPointF& endPoint)
{
    const QPointF& a = isInLineBeginPoint;
    const QPointF& b = endPoint;
    // A step that stayed in place is a single point.
    if (from == to)
        return point(from, a, b);
    // A segment without length is never hit, as by a single point.
    if (a == b)
        return false;
    // Apart, two segments are nearest at an end of one of them.
    return Crossing(from, to, a, b) || point(from, a, b) || point(to, a, b) || point(a, from, to) ||
           point(b, from, to);
}

bool WBPageItemView::TrailHitsSegment(const QList<QPointF>& trail, const QPointF& a,
                                      const QPointF& b)
{
    // A click without a move leaves one position and so no step for the loop below. An empty trail
    // hits nothing.
    if (trail.size() == 1)
        return point(trail.first(), a, b);
    // Tests the steps between positions, not just the positions, so a fast move that jumps over a
    // thin line between two mouse events still hits it.
    for (qsizetype i = 1; i < trail.size(); ++i)
        if (SegmentsWithinTolerance(trail.at(i - 1), trail.at(i), a, b))
            return true;
    return false;
}

bool WBPageItemView::TrailEntersBox(const QList<QPointF>& trail, const QRectF& box)
{
    // As in TrailHitsSegment, a lone position has no step to test.
    if (trail.size() == 1)
        return BoxContains(box, trail.first());
    for (qsizetype i = 1; i < trail.size(); ++i)
        if (SegmentEntersBox(box, trail.at(i - 1), trail.at(i)))
            return true;
    return false;
}

// The reverse of the scaling in paintEvent and PlaceChildren: at zoom 2 the widget point (100,50)
// is (50,25) on the page. Shape points, trail and text frame are all kept in page units.
QPointF WBPageItemView::PagePoint(const QPointF& widgetPoint) const
{
    return widgetPoint / m_lastScale;
}

void WBPageItemView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press on the page ends the typing of an open text box first.
    if (m_textField && m_textField->isVisible())
        m_textField->clearFocus();
    const QPointF p = PagePoint(event->position());
    const qint64 tool = ToolCode();
    if (tool >= kTypeBeeLine && tool <= kTypeText)
    {
        // Stays out of the page's list until the button is released; until then paintEvent draws
        // it on top of the listed shapes.
        m_drawing = createGraphic(tool);
        if (QList<QPointF>* points = m_drawing ? Points(*m_drawing) : nullptr)
            *points = {p};
    }
    else if (tool == kToolEraser || tool == kToolSelect)
        m_eraserArr.append(p);
}

void WBPageItemView::mouseMoveEvent(QMouseEvent* event)
{
    // Comes before the button test because the constructor turns on mouse tracking, so moves
    // arrive with no button held as well.
    cursorUpdate();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = PagePoint(event->position());
    const qint64 tool = ToolCode();
    if (tool >= kTypeBeeLine && tool <= kTypeText)
    {
        if (QList<QPointF>* points = m_drawing ? Points(*m_drawing) : nullptr)
        {
            // Every position is kept for all drawing tools; FinishShape later reduces them to what
            // the type needs.
            points->append(p);
            update();
        }
    }
    else if (tool == kToolEraser)
        m_eraserArr.append(p);
    else if (tool == kToolSelect)
    {
        // Appended before the call, as MoveSelection works from the last two positions.
        m_eraserArr.append(p);
        MoveSelection();
    }
}

// Shifts the selected shapes by the latest step only: after (10,10) and (14,13) each point moves
// by (4,3). It must run once per appended position, or a step would be applied twice. The modify
// closure isn't called here but in SelectAtRelease.
void WBPageItemView::MoveSelection()
{
    const std::shared_ptr<WBShapeList> shapes = Shapes();
    for (const std::shared_ptr<WBGraphicsObj>& shape : *shapes)
    {
        if (shape->m_id == 0 || !shape->selected)
            continue;
        if (m_eraserArr.size() < 2)
            return;
        const QPointF step = m_eraserArr.last() - m_eraserArr.at(m_eraserArr.size() - 2);
        if (QList<QPointF>* points = Points(*shape))
            for (QPointF& point : *points)
                point += step;
        update();
    }
}

void WBPageItemView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 tool = ToolCode();
    if (tool >= kTypeBeeLine && tool <= kTypeText)
        FinishShape();
    else if (tool == kToolEraser)
        EraseAlongTrail();
    else if (tool == kToolSelect)
        SelectAtRelease();
}

void WBPageItemView::FinishShape()
{
    // Taken out of m_drawing, so that paintEvent doesn't draw it a second time once it is in the
    // list.
    std::shared_ptr<WBGraphicsObj> shape = std::move(m_drawing);
    m_drawing.reset();
    QList<QPointF>* points = shape ? Points(*shape) : nullptr;
    if (!points || points->isEmpty())
        return;
    if (shape->m_obj_type == kTypeText)
    {
        // A click without a drag opens no text box.
        if (points->size() == 1)
            CloseTextField();
        else
        {
            const QRectF box = WBGraphicsObj::rectWithPointsArr2(*points);
            *points = pointsArrWithRect(box);
            // Text isn't sent yet: the shape waits in m_pendingText until TextDidEndEditing finds
            // something typed.
            OpenTextField(shape, box);
        }
        update();
        return;
    }
    switch (shape->m_obj_type)
    {
    // Only the ends of the drag count: (0,0), (3,1), (8,2) becomes (0,0), (8,2). A click gives the
    // same point twice.
    case kTypeBeeLine:
    case kTypeArrow:
        *points = {points->first(), points->last()};
        break;
    case kTypeRect:
    case kTypeRoundRect:
    case kTypeEllipse:
        *points = pointsArrWithRect(WBGraphicsObj::rectWithPointsArr2(*points));
        break;
    // The pencils keep the whole trail.
    default:
        break;
    }
    SendNewShape(shape);
    update();
}

void WBPageItemView::SendNewShape(const std::shared_ptr<WBGraphicsObj>& shape)
{
    {
        // Held for the append only. The closure runs after this block, since Shapes and
        // setPageData, which a receiver may call, take the same lock.
        const std::lock_guard guard(m_lock);
        m_pageObjs->append(shape);
    }
    // Copied first: the receiver may replace the closures or the list.
    const ShapeClosure add = m_addObjectBlock;
    if (add)
        add(m_wbID, m_page, shape);
}

void WBPageItemView::OpenTextField(const std::shared_ptr<WBGraphicsObj>& text, const QRectF& box)
{
    // One text waits at a time; an earlier one still open ends first.
    if (m_pendingText)
        TextDidEndEditing();
    // Set only after an earlier text has ended, because TextDidEndEditing empties m_pendingText.
    m_pendingText = text;
    m_textFrame = box;
    // At least one line high from the start, so that the box and its caret show before anything
    // is typed, however flat the drag.
    if (TQMarkToolWhiteBoardCtrl* palette = markTool())
    {
        // Measured with the font at its unscaled size, since m_textFrame is in page units;
        // PlaceChildren applies the zoom to frame and font alike.
        const double line =
            WBTextField::HeightForText(QString(), BoardTextFont(palette->font().pointSizeF()), m_textFrame.width());
        if (m_textFrame.height() < line)
        {
            m_textFrame.setHeight(line);
            *Points(*m_pendingText) = pointsArrWithRect(m_textFrame);
        }
    }
    // CloseTextField drops the field after each text, so a new one with its closures is usually
    // made here.
    if (!m_textField)
    {
        m_textField = new WBTextField(this);
        m_textField->setTextDidChange([this] { TextDidChange(); });
        m_textField->setTextDidEndEditing([this] { TextDidEndEditing(); });
    }
    PlaceChildren();
    m_textField->BeginEditing();
}

void WBPageItemView::TextDidChange()
{
    TQMarkToolWhiteBoardCtrl* palette = markTool();
    if (!m_textField || !m_pendingText || !palette)
        return;
    const double needed =
        WBTextField::HeightForText(m_textField->toPlainText(), BoardTextFont(palette->font().pointSizeF()),
                                   m_textFrame.width());
    // The frame grows but never shrinks: from 20 with 34 needed it becomes 34, and stays so when
    // text is deleted again.
    if (m_textFrame.height() >= needed)
        return;
    m_textFrame.setHeight(needed);
    *Points(*m_pendingText) = pointsArrWithRect(m_textFrame);
    PlaceChildren();
    update();
}

void WBPageItemView::TextDidEndEditing()
{
    if (!m_textField)
        return;
    // Read first, because CloseTextField clears m_textField.
    const QString text = m_textField->toPlainText();
    if (!text.isEmpty())
    {
        if (!m_pendingText)
            return;
        // Moved out before sending, so the text isn't painted both as pending and from the list,
        // and a later call finds nothing left to send.
        const std::shared_ptr<WBGraphicsObj> shape = std::move(m_pendingText);
        m_pendingText.reset();
        static_cast<WBTextGraphics&>(*shape).m_text = text;
        update();
        CloseTextField();
        SendNewShape(shape);
        return;
    }
    // Nothing was typed: the waiting shape is dropped without having entered the list or reached
    // the add closure.
    CloseTextField();
    m_pendingText.reset();
    update();
}

void WBPageItemView::CloseTextField()
{
    if (!m_textField)
        return;
    // Dropped later: this may run inside the field's own event handler.
    m_textField->setTextDidEndEditing(nullptr);
    m_textField->setTextDidChange(nullptr);
    // Hiding takes the keyboard focus away, so both closures must be empty by now, or
    // TextDidEndEditing could be entered again.
    m_textField->hide();
    m_textField->deleteLater();
    m_textField = nullptr;
}

void WBPageItemView::EraseAlongTrail()
{
    const std::shared_ptr<WBShapeList> shapes = Shapes();
    // Empties the member at once, so that the next drag starts a trail of its own.
    const QList<QPointF> trail = std::exchange(m_eraserArr, {});
    // Hits are gathered and removed after the walk, as removing them inside the loop would upset
    // the iteration.
    QList<std::shared_ptr<WBGraphicsObj>> abandoned;
    for (const std::shared_ptr<WBGraphicsObj>& shape : *shapes)
    {
        const QList<QPointF>* points = ReachablePoints(*shape);
        if (!points)
            continue;
        bool hit = false;
        if (IsLineLike(shape->m_obj_type))
        {
            // A line with a single point has no segment and is never hit.
            for (qsizetype i = 1; i < points->size() && !hit; ++i)
                hit = TrailHitsSegment(trail, points->at(i - 1), points->at(i));
        }
        else
        {
            const QRectF box = WBGraphicsObj::rectWithPointsArr1(*points);
            hit = TrailEntersBox(trail, box);
        }
        if (!hit)
            continue;
        abandoned.append(shape);
        const DeleteClosure remove = m_delObjectBlock;
        if (remove)
            remove(m_wbID, m_page, shape->m_id);
    }
    {
        // The list the pass walked; one set meanwhile replaced it and is left as it came.
        const std::lock_guard guard(m_lock);
        shapes->removeIf([&](const std::shared_ptr<WBGraphicsObj>& shape) { return abandoned.contains(shape); });
    }
    update();
}

// Ends a drag or click of the select tool. Selected shapes are reported through the modify closure
// first, whether or not they moved; then the release point decides whether the selection stays or
// passes to another shape.
void WBPageItemView::SelectAtRelease()
{
    if (m_eraserArr.isEmpty())
        return;
    const QPointF q = m_eraserArr.last();
    m_eraserArr.clear();
    const std::shared_ptr<WBShapeList> shapes = Shapes();
    bool keep = false;
    for (const std::shared_ptr<WBGraphicsObj>& shape : *shapes)
    {
        const QList<QPointF>* points = ReachablePoints(*shape);
        if (!points || !shape->selected)
            continue;
        const ShapeClosure modify = m_modifyObjectBlock;
        if (modify)
            modify(m_wbID, m_page, shape);
        if (BoxContains(WBGraphicsObj::rectWithPointsArr1(*points), q))
        {
            // Released on a selected shape: the selection stays, and selected shapes further on in
            // the list are not reported.
            keep = true;
            break;
        }
    }
    if (!keep)
    {
        for (const std::shared_ptr<WBGraphicsObj>& shape : *shapes)
            shape->selected = false;
        for (const std::shared_ptr<WBGraphicsObj>& shape : *shapes)
        {
            const QList<QPointF>* points = ReachablePoints(*shape);
            if (points && BoxContains(WBGraphicsObj::rectWithPointsArr1(*points), q))
            {
                shape->selected = true;
                // The first match in list order wins; where shapes overlap, that is the one
                // paintEvent draws beneath the later ones.
                break;
            }
        }
    }
    update();
}

// Places a picture at the page's top left corner and sends it at once, without a drag.
void WBPageItemView::InsertPicture(const QString& path, const QString& pictureID)
{
    const std::shared_ptr<WBGraphicsObj> shape = createGraphic(kTypePicture);
    auto& picture = static_cast<WBPictureGraphics&>(*shape);
    // Asks the reader for the size instead of loading the picture. If none can be had, the size
    // becomes 0 by 0 and the shape gets no points.
    QSizeF size = QImageReader(path).size();
    if (!size.isValid())
        size = QSizeF(0, 0);
    const QRectF page = pageBounds();
    const double w = size.width(), h = size.height();
    // Shrinks along the longer side and keeps the proportions: on an 800 by 600 page, 1600 by 1000
    // becomes 800 by 500, and 600 by 1200 becomes 300 by 600. Smaller pictures are not enlarged.
    if (w > page.width() && w > h)
        size = QSizeF(page.width(), h * page.width() / w);
    else if (h > page.height() && h > w)
        size = QSizeF(w * page.height() / h, page.height());
    picture.m_point = pointsArrWithRect(QRectF(QPointF(0, 0), size));
    picture.m_file_name = path;
    picture.m_file_stream_length = static_cast<quint32>(GlobalMethods::fileSizeAtPath(path));
    picture.m_file_guid = pictureID;
    SendNewShape(shape);
    update();
}

void WBPageItemView::ResetGraphics()
{
    for (const std::shared_ptr<WBGraphicsObj>& shape : *Shapes())
        shape->selected = false;
    // Only hidden, with its closures still set, unlike in CloseTextField, so losing the focus can
    // still end the typing through TextDidEndEditing.
    if (m_textField)
        m_textField->hide();
    update();
    if (QWidget* window = meeting::MeetingBoardHost()->window())
        platform::ui::MakeKeyWindow(*window);
}

void WBPageItemView::cursorUpdate()
{
    switch (ToolCode())
    {
    case kTypeBeeLine:
    case kTypeArrow:
    case kTypePencil:
    case kTypeMaskPencil:
    case kTypeRect:
    case kTypeRoundRect:
    case kTypeEllipse:
    case kTypeText: setCursor(Qt::CrossCursor); break;
    case kTypeHand: setCursor(Qt::OpenHandCursor); break;
    case kToolEraser: setCursor(Qt::ForbiddenCursor); break;
    case kToolSelect: setCursor(Qt::SizeVerCursor); break;
    // With any other tool code the cursor stays as it was.
    default: break;
    }
}

void WBPageItemView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The tool may have been changed on the palette while the pointer was elsewhere, so the cursor
    // is chosen anew before the first move.
    cursorUpdate();
}

} // namespace whiteboard
