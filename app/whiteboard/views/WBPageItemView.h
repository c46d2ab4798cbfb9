// The view of one whiteboard page: it holds the page's shapes in drawing order, draws them at the
// board's zoom, shows the remote pointer indicator, saves the page as a PNG picture, and lets the
// local user edit the page with the annotation palette's current tool (draw, type, insert a
// picture, erase, select and move).
//
// The view never talks to the core: every finished edit leaves through one of the add, modify
// and delete closures its owner installs, a new shape with id 0. The owner replaces the whole
// shape list whenever the board changes (setPageData). The shape the user is drawing, and a text
// waiting to be typed, are held apart from that list and drawn on top of it, so that a list
// replaced meanwhile neither takes them away nor receives the user's strokes; each joins the
// list when it is sent.
//
// Coordinates are page units with the origin at the page's top-left corner; the zoom is a
// painter scale, so the view's widget size is the page size times the zoom and pointer
// positions are divided by it.
//
// setPageData, setBKColor and setIndicator may be called from any thread: the value is stored at
// once under a lock and the redraw is queued to the main thread; a draw or an edit keeps the list
// it started with. Everything else runs on the main thread.
#pragma once

#include "platform/ui/NotificationCenter.h"
#include "platform/ui/OpenPanel.h"
#include "whiteboard/shapes/WBShapes.h"
#include "whiteboard/views/WBTextField.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

namespace whiteboard {

class TQMarkToolWhiteBoardCtrl;


// Tool codes of the palette that are no shape of their own.
constexpr qint64 kToolEraser = 14;
constexpr qint64 kToolSelect = 15;

class WBPageItemView final : public QWidget
{
public:
    using ShapeClosure = std::function<void(quint32 wbID, int page, const std::shared_ptr<WBGraphicsObj>& shape)>;
    using DeleteClosure = std::function<void(quint32 wbID, int page, quint32 objectID)>;

    // Distance in page units within which the eraser hits a segment.
    static constexpr double kEraserTolerance = 15.0;

    // A view of the frame's size (zoom 1) for the board (its low 32 bits are kept), page 1.
    WBPageItemView(const QRect& frame, quint64 wbID, QWidget* parent = nullptr);
    ~WBPageItemView() override;

    // --- Owner's settings ----------------------------------------------------------------------
    int int_Page() const { return m_page; }
    void setInt_Page(int page) { m_page = page; }
    quint32 int_WBID() const { return m_wbID; }
    void setInt_WBID(quint32 wbID) { m_wbID = wbID; }
    void setAddObjectBlock(ShapeClosure closure) { m_addObjectBlock = std::move(closure); }
    void setModifyObjectBlock(ShapeClosure closure) { m_modifyObjectBlock = std::move(closure); }
    void setDelObjectBlock(DeleteClosure closure) { m_delObjectBlock = std::move(closure); }
    // Held for the owner; the view never calls it.
    void setSetScrollBlock(std::function<void()> closure) { m_setScrollBlock = std::move(closure); }
    const std::function<void()>& setScrollBlock() const { return m_setScrollBlock; }

    // --- Display (any thread where said) --------------------------------------------------------
    // The page's new shapes (any thread). Always true.
    bool setPageData(WBShapeList shapes);
    // The page's background (any thread). Always true.
    bool setBKColor(const QColor& color);
    // The zoom, applied on the main thread; a factor that is not finite and above 0 is ignored
    // and the view keeps its zoom. Always true.
    bool setPageScale(double scale);
    // Shows the remote pointer indicator centred on the point, in page units (any thread).
    bool setIndicator(const QPointF& point);
    // The next draw saves the page: the user is asked where, as a sheet of the meeting window.
    void setSavingWB(bool saving) { m_savingWB = saving; }
    bool savingWB() const { return m_savingWB; }
    // The page at its own size in page units, as shown (indicator and open text field included).
    QImage getImage();

    // --- State ----------------------------------------------------------------------------------
    // A copy of the page's list as it is now (the shapes themselves are shared).
    WBShapeList pageObjs() const;
    // The shape being drawn, else the text waiting to be typed; null when neither.
    std::shared_ptr<WBGraphicsObj> drawingGraphic() const;
    QColor pageColor() const;
    // The last valid zoom given; and the zoom applied now (equal once applied).
    double scale() const { return m_scale; }
    double lastScale() const { return m_lastScale; }
    QPointF pIndicator() const;
    QWidget* imgIndicator() const { return m_indicator; }
    // The text-entry field while one is made (shown only while text is typed).
    WBTextField* textFiled() const { return m_textField; }
    // The view's rectangle in page units: the widget's rectangle divided by the zoom.
    QRectF pageBounds() const;

    // --- Support --------------------------------------------------------------------------------
    // The palette; also makes this view the target of its picture and reset closures.
    TQMarkToolWhiteBoardCtrl* markTool();
    // A new shape of the type code set up from the palette (10: a picture); null for other codes.
    std::shared_ptr<WBGraphicsObj> createGraphic(qint64 type);
    // The palette's tool is a drawing tool (1 to 8).
    bool validObjectType();
    // Corners and edge midpoints clockwise from the top-left corner; none for an empty width or
    // height.
    static QList<QPointF> pointsArrWithRect(const QRectF& rect);
    // Whether point lies within the eraser's tolerance of the segment from isInLineBeginPoint to
    // endPoint; never for a segment without length.
    static bool point(const QPointF& point, const QPointF& isInLineBeginPoint, const QPointF& endPoint);
    // Whether some point of the segment from `from` to `to` lies within the eraser's tolerance of
    // the segment from isInLineBeginPoint to endPoint; a segment from a point to itself is that
    // point.
    static bool SegmentsWithinTolerance(const QPointF& from, const QPointF& to,
                                        const QPointF& isInLineBeginPoint, const QPointF& endPoint);
    // The eraser's trail: the pointer passed over every point between two positions it was seen
    // at (a quick swipe, or moves a busy machine merged, leave far apart), so each step of the
    // trail counts as the segment it covers; a trail of one position is that point.
    static bool TrailHitsSegment(const QList<QPointF>& trail, const QPointF& a, const QPointF& b);
    static bool TrailEntersBox(const QList<QPointF>& trail, const QRectF& box);
    // Minimum edges inside, maximum edges outside.
    static bool BoxContains(const QRectF& box, const QPointF& point);

    // The palette's picture insertion: the picture at the page's top-left corner, scaled down to
    // the page when wider (or higher) than it and not square.
    void InsertPicture(const QString& path, const QString& pictureID);
    // The palette's reset: no shape selected, the text field off the page, the meeting window
    // made key.
    void ResetGraphics();

    // The save panel of the last save (tests answer it through the panel's presenter seam).
    platform::ui::OpenPanel* savePanel() const { return m_savePanel.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    // Editing.
    QPointF PagePoint(const QPointF& widgetPoint) const;
    qint64 ToolCode();
    void FinishShape();
    void OpenTextField(const std::shared_ptr<WBGraphicsObj>& text, const QRectF& box);
    void TextDidChange();
    void TextDidEndEditing();
    void CloseTextField();
    void EraseAlongTrail();
    void SelectAtRelease();
    void MoveSelection();
    // Appends the shape to the page's list and hands it to the add closure.
    void SendNewShape(const std::shared_ptr<WBGraphicsObj>& shape);
    void cursorUpdate();
    // Display.
    std::shared_ptr<WBShapeList> Shapes() const;
    void PlaceChildren();
    void saveWhiteBoard();
    void FinishSave(int response, const QImage& image);
    void ShowIndicator(bool show);

    quint32 m_wbID = 0;
    int m_page = 1;
    bool m_savingWB = false;
    ShapeClosure m_addObjectBlock;
    ShapeClosure m_modifyObjectBlock;
    DeleteClosure m_delObjectBlock;
    std::function<void()> m_setScrollBlock;

    // Guards the list pointer, the colour and the indicator position, which other threads set.
    mutable std::mutex m_lock;
    std::shared_ptr<WBShapeList> m_pageObjs;
    QColor m_pageColor = Qt::white;
    QPointF m_pIndicator;

    double m_scale = 1.0;
    double m_lastScale = 1.0;

    // The shape from press to release, and a text box from its release to its commit.
    std::shared_ptr<WBGraphicsObj> m_drawing;
    std::shared_ptr<WBGraphicsObj> m_pendingText;
    QList<QPointF> m_eraserArr;
    QPointer<WBTextField> m_textField;
    QRectF m_textFrame;

    QPointer<QWidget> m_indicator;
    // A position has been given: the indicator follows it (and the zoom) from then on.
    bool m_indicatorPlaced = false;
    QPointer<TQMarkToolWhiteBoardCtrl> m_markTool;
    platform::ui::Observation m_rightObservation;
    std::unique_ptr<platform::ui::OpenPanel> m_savePanel;
};

} // namespace whiteboard
