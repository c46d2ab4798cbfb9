// Input into the entry windows as a person gives it: mouse clicks on controls and typing into
// fields (a combo box's line edit, a password field's inner edit). Main thread only.
#pragma once

class QString;
class QWidget;

namespace logintest {

// Clicks on a control with the mouse.
void ClickControl(QWidget* control);
void TypeInto(QWidget* field, const QString& text);
// Empties a field and types the text.
void RetypeInto(QWidget* field, const QString& text);

} // namespace logintest
