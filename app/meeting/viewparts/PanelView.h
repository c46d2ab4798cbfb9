// The frame the side panels of the meeting window share: a named view with a title label on
// top of a column without margins, which the panel fills below the title.
#pragma once

class QLabel;
class QVBoxLayout;
class QWidget;

struct PanelView
{
    QWidget* view = nullptr;
    QVBoxLayout* column = nullptr;
    QLabel* title = nullptr; // named "lab_Title"
};

PanelView MakePanelView(const char* name);
