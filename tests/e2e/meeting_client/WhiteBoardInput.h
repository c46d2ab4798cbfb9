// What the end-to-end client does with the meeting window's whiteboards as a person does it, and
// what it reads back of them: a new board from the tool bar, a tool picked on the annotation
// palette (and its pop-over), drags and typing on the shown board's page view, a picture chosen
// in the file dialog the palette opens, and the page as drawn. Places on the page are page
// units (the page's top-left corner is 0, 0), mapped to the view through the board's zoom, so
// that two clients whose windows differ aim at the same place. Main thread only.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <QStringList>

#include <functional>
#include <optional>

class TQWndMainFrameCtrl;

namespace e2e {

// The script's whiteboard lines ("wb ..." and "grabwb FILE", see ClientScript.h) with the shown
// meeting window (null: none): runs the line and hands its answer on, at once or, for a
// picture, once the file dialog took it. False, and no answer, when the line is none of them.
bool RunBoardLine(TQWndMainFrameCtrl* frame, const QStringList& words,
                  const std::function<void(const QJsonObject&)>& answer);
// The condition of a whiteboard wait (the words after "wait": "wb N", "shapes N", "palette",
// "colour X Y RRGGBB"), read with the meeting window shown then; empty for another wait.
std::function<bool()> BoardWait(const QStringList& what, std::function<TQWndMainFrameCtrl*()> frame);

// Clicks the tool bar's whiteboard item; false when the item is not shown.
bool NewBoard(TQWndMainFrameCtrl& frame);

// How many whiteboard tabs the data area holds; and whether one of them is shown with its page.
int BoardTabs(TQWndMainFrameCtrl& frame);
bool BoardShown(TQWndMainFrameCtrl& frame);

// How many shapes the shown board's page holds; -1 without a shown board.
int ShownShapes(TQWndMainFrameCtrl& frame);

// Whether the annotation palette is up.
bool PaletteShown();

// Clicks the palette's button of the tool: "pencil", "marker", "line", "arrow", "rect",
// "roundrect", "ellipse" (each chosen in its button's pop-over as well), "text", "eraser" or
// "select". False for another name or while the palette is not up.
bool PickTool(const QString& tool);

// Presses at `from` on the shown page, moves to `to` in steps, releases there.
bool DragOnPage(TQWndMainFrameCtrl& frame, const QPointF& from, const QPointF& to);

// Drags the box of a text on the shown page, types the words into the box and presses Return.
bool TypeOnPage(TQWndMainFrameCtrl& frame, const QRectF& box, const QString& words);

// Clicks the palette's picture button and picks the file in the file dialog it opens: pastes
// its path into the dialog's name field and presses Return once the dialog's open button is
// enabled. `done` gets what failed (empty when the dialog took the file and went); the dialog
// appears from the event loop, so the answer comes later.
void InsertPicture(const QString& file, std::function<void(const QString& failure)> done);

// Where a page place of the shown board lies on the display, for a person's pointer; none
// without a shown board or when the place is out of view.
std::optional<QPoint> ScreenPointOnPage(TQWndMainFrameCtrl& frame, const QPointF& at);

// Picks the shown board's zoom menu item of that percentage, as a person picks it; false without
// a shown board or such an item.
bool ZoomShownBoard(TQWndMainFrameCtrl& frame, int percent);

// The colour of the shown page as drawn at that page place; invalid without a shown board.
QColor PageColourAt(TQWndMainFrameCtrl& frame, const QPointF& at);

// Writes the shown page view as drawn (PNG) and answers under "command" its size, the zoom
// ("scale": view pixels per page unit), the page's size in page units ("page") and where the
// remote pointer indicator lies in the picture ("indicator", empty when hidden).
QJsonObject GrabPage(TQWndMainFrameCtrl& frame, const QString& file, const QString& command);

} // namespace e2e
