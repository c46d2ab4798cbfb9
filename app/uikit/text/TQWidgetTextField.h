// A text field whose text uses the whole of its bounds, with no inset; drawn as the platform's.
#pragma once

#include <QLineEdit>

class TQWidgetTextField : public QLineEdit
{
public:
    explicit TQWidgetTextField(QWidget* parent = nullptr) : QLineEdit(parent)
    {
        setTextMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
    }
};
