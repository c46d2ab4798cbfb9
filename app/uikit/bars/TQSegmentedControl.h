// The segmented control of the layouts. Qt's nearest control is the tab bar: a row of
// exclusive segments with titles. Nothing of its own.
#pragma once

#include <QTabBar>

class TQSegmentedControl : public QTabBar
{
public:
    explicit TQSegmentedControl(QWidget* parent = nullptr) : QTabBar(parent) {}
};
