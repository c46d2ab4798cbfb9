// What the entry windows share to build their layouts and tell the user: a control placed by its
// outlet's name, and the warning sheet with one OK button.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace shell {

// A control of a layout: its outlet's name and its place in its parent (y-down).
template <class Control>
Control* Place(QWidget* parent, const char* name, const QRect& frame)
{
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(frame);
    return control;
}

// A warning sheet on that window with an empty message, the text and one button titled
// "Common_String_Ok"; the completion gets the button's return code. Nothing without a window.
void ShowOkSheet(const QString& text, QWidget* window, std::function<void(int)> completion = nullptr);

} // namespace shell
