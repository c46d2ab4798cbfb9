// Converters between the whiteboard core's records (namespace multiwhiteboard) and the
// whiteboard interface's shapes and board objects (namespace whiteboard): points, sizes,
// colours, the small code sets, whole shapes both ways and a board's page list. CPPTOOC_ goes
// from the core to the interface, OCTOCPP_ the other way; the source comes first, the target,
// made by the caller, second. A null target answers false and changes nothing.
#pragma once

#include "multiwhiteboard/container/WBData.h"
#include "multiwhiteboard/graphics/WBGraphics.h"
#include "whiteboard/shapes/WBBoardData.h"
#include "whiteboard/shapes/WBShapes.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <list>
#include <memory>
#include <optional>
#include <vector>

// Doubles become 32-bit integers by truncation toward zero, saturated at the type's limits;
// NaN gives 0.
qint32 TruncToInt32(double value);

QPointF CPPTOOC_WBPoint(const multiwhiteboard::WBPoint& source);
bool OCTOCPP_WBPoint(const QPointF& source, multiwhiteboard::WBPoint* target);
// The target emptied, then one point per record in order.
bool CPPTOOC_WBPointVector(const std::vector<multiwhiteboard::WBPoint>& source, QList<QPointF>* target);
// Every point appended in order; the vector is not emptied first.
bool OCTOCPP_WBPointVector(const QList<QPointF>& source, std::vector<multiwhiteboard::WBPoint>* target);
// The target := a text form of the size that CPPTOOC_WBSizeFromText reads back.
bool CPPTOOC_WBSize(qint32 width, qint32 height, QString* target);
// The size of a text CPPTOOC_WBSize wrote; none for any other text.
std::optional<QSizeF> CPPTOOC_WBSizeFromText(const QString& text);

// 0x00BBGGRR to an opaque RGB colour; the top byte is ignored.
QColor CPPTOOC_WBColor(quint32 source);
// Red, green and blue (the colour brought to RGB first), each × 255 truncated; alpha dropped.
// False, the value unchanged, for an invalid colour.
bool OCTOCPP_WBColor(const QColor& source, quint32* target);

// 1..13 kept, anything else 0.
qint64 CPPTOOC_WBObjType(quint32 source);
// Written only for 0..13; the target keeps its value otherwise.
bool OCTOCPP_WBObjType(qint64 source, qint32* target);
// 1 and 2 kept, anything else 0.
qint64 CPPTOOC_WBFillMode(qint32 source);
// 1..6 kept, anything else 0.
qint64 CPPTOOC_WBBrushStyle(quint32 source);
// 1..4 kept, anything else 0.
qint64 CPPTOOC_WBLineStyle(quint32 source);

// Font height (negative pixels at 96 per inch) to points at 72 per inch and back.
double CPPTOOC_WBFontSize(qint32 height);
qint32 OCTOCPP_WBFontSize(double pointSize);

// Record to shape; each level applies the level it extends first. A received text keeps no
// font, so it draws in "Arial" at its size.
bool CPPTOOC_WBGraphicsObj(const multiwhiteboard::WBGraphicsObj& source,
                           const std::shared_ptr<whiteboard::WBGraphicsObj>& target);
bool CPPTOOC_WBPointGraphics(const multiwhiteboard::WBPointGraphics& source,
                             const std::shared_ptr<whiteboard::WBPointGraphics>& target);
bool CPPTOOC_WBLineGraphics(const multiwhiteboard::WBLineGraphics& source,
                            const std::shared_ptr<whiteboard::WBLineGraphics>& target);
bool CPPTOOC_WBPlaneGraphics(const multiwhiteboard::WBPlaneGraphics& source,
                             const std::shared_ptr<whiteboard::WBPlaneGraphics>& target);
bool CPPTOOC_WBTextGraphics(const multiwhiteboard::WBTextGraphics& source,
                            const std::shared_ptr<whiteboard::WBTextGraphics>& target);
bool CPPTOOC_WBPictureGraphics(const multiwhiteboard::WBPictureGraphics& source,
                               const std::shared_ptr<whiteboard::WBPictureGraphics>& target);

// Shape to record. The record's id is never written: it keeps the one its constructor gave.
// Codes outside their sets leave the record's value (the type becomes 0).
bool OCTOCPP_WBPointGraphics(const std::shared_ptr<whiteboard::WBPointGraphics>& source,
                             multiwhiteboard::WBPointGraphics* target);
bool OCTOCPP_WBLineGraphics(const std::shared_ptr<whiteboard::WBLineGraphics>& source,
                            multiwhiteboard::WBLineGraphics* target);
bool OCTOCPP_WBPlaneGraphics(const std::shared_ptr<whiteboard::WBPlaneGraphics>& source,
                             multiwhiteboard::WBPlaneGraphics* target);
// The font is the core's default font with the height of the shape's font, else of m_fontSize.
bool OCTOCPP_WBTextGraphics(const std::shared_ptr<whiteboard::WBTextGraphics>& source,
                            multiwhiteboard::WBTextGraphics* target);
// A GUID text that does not parse leaves the record's GUID as it was.
bool OCTOCPP_WBPictureGraphics(const std::shared_ptr<whiteboard::WBPictureGraphics>& source,
                               multiwhiteboard::WBPictureGraphics* target);

// A new shape of the record's type code filled by the converter of its family; null for a code
// outside 1..13 or a record that is not of the class its code names.
std::shared_ptr<whiteboard::WBGraphicsObj> CPPTOOC_WBGraphicsObjByType(const multiwhiteboard::WBGraphicsObj& record);
// One shape per record of a type 1..13 whose record class matches it, appended in order; other
// records are skipped. The target is not emptied first.
bool CPPTOOC_WBGraphicsObjList(const std::list<multiwhiteboard::WBGraphicsObj*>& source,
                               whiteboard::WBShapeList* target);
// A page without a background keeps the picture its page object was made with.
bool CPPTOOC_WBPageData(const multiwhiteboard::WBPageData& source,
                        const std::shared_ptr<whiteboard::WBPageData>& target);
// The target emptied, then one new page object per record, in order.
bool CPPTOOC_WBPageVector(const std::vector<multiwhiteboard::WBPageData*>& source,
                          QList<std::shared_ptr<whiteboard::WBPageData>>* target);
