// The small windows of the meeting window: a message with a row of buttons under it, as a sheet
// or as a window of its own attached to the meeting window. Main thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>

namespace meeting {

// A window of the meeting window named `name`: the label on top, the buttons right-aligned
// under it, in order. The window goes with its parent.
QDialog* MakeFrameDialog(QWidget* window, const char* name, Qt::WindowFlags flags, QLabel** label,
                         std::initializer_list<QPushButton**> buttons);

// The same as a sheet of the meeting window: it keeps the window's input while it is up.
QDialog* MakeFrameSheet(QWidget* window, const char* name, QLabel** label,
                        std::initializer_list<QPushButton**> buttons);

// Moves the window so that its centre is the area's, keeping its size.
void CentreOver(QWidget& dialog, const QRect& area);

// Shows the window centred over its parent and gives it the keyboard; a window already on
// screen is left where it is.
void ShowAttached(QDialog* dialog);

} // namespace meeting
