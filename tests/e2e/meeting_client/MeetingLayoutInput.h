// What the end-to-end client does with the meeting window's layout as a person does it, and what
// it reads back of the video area: the layout chooser opened from the tool bar and one of its
// items clicked, a tile double-clicked to show its video alone, and which tiles show whose
// video. Main thread only.
#pragma once

#include <QJsonArray>
#include <QString>

class QWidget;
class TQWndMainFrameCtrl;

namespace e2e {

// Where the widget lies in the window: x, y, width, height; empty for no widget or a hidden one.
QJsonArray RectIn(const QWidget* widget, const QWidget* window);

// Opens the layout chooser with the tool bar's layout item and clicks the item of "standard",
// "train" or "split" with that split number. False when the chooser did not open or has no
// such item shown.
bool ChooseLayout(TQWndMainFrameCtrl& frame, const QString& layout, int split);

// Double-clicks the first shown tile with that user's video; false when none shows it.
bool DoubleClickTileOf(TQWndMainFrameCtrl& frame, quint64 userID);

// How many shown tiles of the split carry a user's video (the single-video tile not counted).
int OccupiedTiles(TQWndMainFrameCtrl& frame);

// The user whose video the single-video tile shows while it is shown, else 0.
quint64 SingleVideoUser(TQWndMainFrameCtrl& frame);

// The state in force has that layout mode and split.
bool LayoutInForce(TQWndMainFrameCtrl& frame, int layoutMode, int split);

// Every shown tile that carries a user's video, the single-video tile too, as objects of "user",
// "rect" (x, y, width, height in the meeting window) and, while a picture is awaited, "loading"
// (where the turning indicator lies).
QJsonArray ShownTiles(TQWndMainFrameCtrl& frame);

} // namespace e2e
