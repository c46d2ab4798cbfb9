// The shapes of a whiteboard page, one class per kind of shape, mirroring the whiteboard core's
// graphics records field for field so that a shape travels between the page view and the core
// without loss. Shapes are made with std::make_shared, held as std::shared_ptr in ordered page
// lists and drawn from the first to the last; a copy exists only through copyWithZone.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QPainter;
class QPainterPath;

namespace whiteboard {

// Type codes, shared with the core's records and with the page view's drawing tools.
enum WBShapeType : qint64
{
    kTypeNone = 0,
    kTypeBeeLine = 1,
    kTypeArrow = 2,
    kTypePencil = 3,
    kTypeMaskPencil = 4,
    kTypeRect = 5,
    kTypeRoundRect = 6,
    kTypeEllipse = 7,
    kTypeText = 8,
    kTypeHand = 9,
    kTypePicture = 10,
    kTypePoint = 11,
    kTypeLine = 12,
    kTypePlane = 13,
};

class WBGraphicsObj
{
public:
    WBGraphicsObj();
    virtual ~WBGraphicsObj() = default;
    WBGraphicsObj& operator=(const WBGraphicsObj&) = delete;

    // A new shape of the receiver's own class with its data, its own point list, not selected
    // and placed above the page's shapes (z-index 1).
    virtual std::shared_ptr<WBGraphicsObj> copyWithZone() const;

    // Shapes the core has numbered are equal when their ids are; a shape still being drawn
    // (id 0) equals only itself, so that removing it from a page list takes no other shape.
    bool isEqual(const WBGraphicsObj& other) const;

    // Draws into the painter, leaving the pen, brush and opacity it sets for the shapes drawn
    // after it. Nothing for a null painter.
    virtual void onDraw(QPainter* context);

    // The shape's box: the two-point rectangle for a rectangle, rounded rectangle, ellipse or
    // text still being drawn (id 0), else the bounding box.
    QRectF rectWithPointsArr(const QList<QPointF>& points) const;
    // Bounding box whose maximum starts at the origin, so that it never ends left of x = 0 or
    // above y = 0.
    static QRectF rectWithPointsArr1(const QList<QPointF>& points);
    // The rectangle between the first and the last point; the zero rectangle when they share an
    // x or a y.
    static QRectF rectWithPointsArr2(const QList<QPointF>& points);

    // The dash pattern of a line style in line widths of w (on, off, ...), written into the
    // shape's own buffer; a style outside 0..4 leaves the buffer as it was.
    const double* dashPattern(qint64 lineStyle, double lineWidth);
    // The number of valid entries for the style; a style outside 0..4 keeps the last count.
    qint64 dashPatternCount(qint64 lineStyle);

    quint32 m_id = 0;
    qint64 m_obj_type = kTypeNone;
    int m_zIndex = 1;
    bool selected = false;

protected:
    explicit WBGraphicsObj(qint64 type);
    WBGraphicsObj(const WBGraphicsObj&) = default;
    // Turns a fresh copy into what copyWithZone answers.
    static std::shared_ptr<WBGraphicsObj> Copied(std::shared_ptr<WBGraphicsObj> copy);

private:
    std::array<double, 6> m_dashPattern{};
    qint64 m_dashPatternCount = 0;
};

class WBPointGraphics : public WBGraphicsObj
{
public:
    WBPointGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;

    QList<QPointF> m_point;
    quint8 m_point_width;
    QColor m_point_color;

protected:
    explicit WBPointGraphics(qint64 type);
    WBPointGraphics(const WBPointGraphics&) = default;
    // Stroke colour and width of the line settings; the dash stays as the painter has it.
    void ApplyLineSettings(QPainter& context) const;
    // The marker picture centred on every point, when selected.
    void DrawSelectionMarkers(QPainter& context) const;
};

class WBHandGraphics : public WBPointGraphics
{
public:
    WBHandGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;

protected:
    WBHandGraphics(const WBHandGraphics&) = default;
};

class WBLineGraphics : public WBPointGraphics
{
public:
    WBLineGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

    qint64 m_line_style;

protected:
    explicit WBLineGraphics(qint64 type);
    WBLineGraphics(const WBLineGraphics&) = default;
    // Stroke colour, width and the dash of m_line_style.
    void ApplyDashedLineSettings(QPainter& context);
    // The straight line from the first to the last point; false when there are fewer than two.
    bool DrawShaft(QPainter& context);
};

class WBBeeLineGraphics : public WBLineGraphics
{
public:
    WBBeeLineGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

protected:
    WBBeeLineGraphics(const WBBeeLineGraphics&) = default;
};

class WBArrowGraphics : public WBLineGraphics
{
public:
    WBArrowGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

    // The two base corners of the head at the last point, opening back towards the first; none
    // when the two points coincide (no direction), so such an arrow draws its shaft only.
    std::optional<std::pair<QPointF, QPointF>> HeadCorners() const;

protected:
    WBArrowGraphics(const WBArrowGraphics&) = default;
};

class WBPencilGraphics : public WBLineGraphics
{
public:
    WBPencilGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

protected:
    explicit WBPencilGraphics(qint64 type);
    WBPencilGraphics(const WBPencilGraphics&) = default;
    void DrawStroke(QPainter& context, double opacity);
};

class WBMaskPencilGraphics : public WBPencilGraphics
{
public:
    WBMaskPencilGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

protected:
    WBMaskPencilGraphics(const WBMaskPencilGraphics&) = default;
};

class WBPlaneGraphics : public WBLineGraphics
{
public:
    WBPlaneGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

    qint64 m_fill_mode;
    QColor m_brush_color;
    qint64 m_brush_style;

protected:
    explicit WBPlaneGraphics(qint64 type);
    WBPlaneGraphics(const WBPlaneGraphics&) = default;
    // Adds the figure's path in the box (the radius is that of a rounded rectangle's corners);
    // false for a plane shape that has no figure and draws nothing.
    virtual bool AddFigure(QPainterPath& path, const QRectF& box, double radius) const;
};

class WBRectGraphics : public WBPlaneGraphics
{
public:
    WBRectGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;

protected:
    WBRectGraphics(const WBRectGraphics&) = default;
    bool AddFigure(QPainterPath& path, const QRectF& box, double radius) const override;
};

class WBRoundRectGraphics : public WBPlaneGraphics
{
public:
    WBRoundRectGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    // Adds the rectangle with tangent arcs of radius r at its corners, starting on the left
    // edge r above the bottom and ending, open, at the middle of the left edge.
    static void addRoundRect(QPainterPath& context, const QRectF& rect, double radius);

protected:
    WBRoundRectGraphics(const WBRoundRectGraphics&) = default;
    bool AddFigure(QPainterPath& path, const QRectF& box, double radius) const override;
};

class WBEllipseGraphics : public WBPlaneGraphics
{
public:
    WBEllipseGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;

protected:
    WBEllipseGraphics(const WBEllipseGraphics&) = default;
    bool AddFigure(QPainterPath& path, const QRectF& box, double radius) const override;
};

// The font of every board text, typed here or received, and of the text box it is typed in:
// only a text's size travels with it, never its family, so one family draws it everywhere. A
// size of 0 or below (or not a number) keeps the family's default size.
QFont BoardTextFont(double points);

class WBTextGraphics : public WBPlaneGraphics
{
public:
    WBTextGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

    QString m_text; // null: none
    QColor m_text_color;
    // The font of a text typed here, of which only the size is drawn; none means m_fontSize.
    std::optional<QFont> m_text_font;
    double m_fontSize = 0;

protected:
    WBTextGraphics(const WBTextGraphics&) = default;
};

class WBPictureGraphics : public WBPlaneGraphics
{
public:
    WBPictureGraphics();
    std::shared_ptr<WBGraphicsObj> copyWithZone() const override;
    void onDraw(QPainter* context) override;

    // Where the picture's file lies: whiteboard folder / "{guid}" / the file name's last
    // component. Null when there is no whiteboard folder.
    QString PicturePath() const;

    QString m_file_guid; // GUID text without braces; null: none
    QString m_file_name;
    quint32 m_file_stream_pos = 0;
    quint32 m_file_stream_length = 0;

protected:
    WBPictureGraphics(const WBPictureGraphics&) = default;
};

// A page's shapes, first drawn first.
using WBShapeList = QList<std::shared_ptr<WBGraphicsObj>>;

} // namespace whiteboard
