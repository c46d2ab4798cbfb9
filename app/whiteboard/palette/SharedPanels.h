// The colour and text panels the annotation tools share: one non-modal colour dialog and one
// non-modal text panel (the text's size and a way to its colour) for the whole program, made on
// first use. The colour panel reports each
// colour the user picks to its one target (the last one set) and to everyone listening to its
// currentColorChanged. Main thread only.
#pragma once

#include <QColor>

#include <functional>

class QColorDialog;
class QObject;

namespace whiteboard {

class TextSizePanel;

QColorDialog& SharedColorPanel();
// Shows the colour panel and brings it to the front.
void OrderFrontColorPanel();
// The receiver of the panel's colours from now on; the previous one is dropped. Nothing is
// sent once the target object is gone.
void SetColorPanelTarget(QObject* target, std::function<void(const QColor&)> action);

TextSizePanel& SharedFontPanel();
// Whether the text panel is on screen (false, without making it, when it was never made).
bool FontPanelVisible();

} // namespace whiteboard
