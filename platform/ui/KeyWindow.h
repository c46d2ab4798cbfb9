// The key window: the window of the application that takes the keyboard. Making a window key
// gives it the keyboard when it is on screen and the application is the one the person works
// in, and leaves everything as it is otherwise: a minimised window stays minimised, a hidden one
// hidden, and another application keeps the keyboard. Qt's activation keeps to none of that on
// X11: it asks the window manager to activate the window, which brings a minimised window back
// (a sharer's meeting window, minimised as the share starts, came straight back) and takes the
// keyboard from whatever application has it (a viewer's window, which makes its meeting window
// key when the room changes its tabs, jumped in front of the sharer's). Main thread only.
#pragma once

class QWidget;

namespace platform::ui {

// Activates the top-level window of `widget` when it is shown and not minimised, not the key
// window already, and another window of this application is active; false, and nothing done,
// otherwise. A window that is key already is left alone: Qt learns only some time after the
// fact that another application took the keyboard, and activating it again meanwhile would
// take the keyboard back.
bool MakeKeyWindow(QWidget& widget);

} // namespace platform::ui
