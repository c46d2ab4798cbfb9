// The coloured title-bar window in the default blue.
#pragma once

#include "uikit/windows/TQWndColorTitlebarBase.h"

// Each constructor sets the blue in its body, once the base has made the strip that holds the
// colour. A later setTitlebarColor simply replaces it.
class TQWndDefualWindow : public TQWndColorTitlebarBase
{
public:
    static inline const QColor kDefaultBlue{16, 126, 211};

    explicit TQWndDefualWindow(QWidget* parent = nullptr) : TQWndColorTitlebarBase(parent)
    {
        setTitlebarColor(kDefaultBlue);
    }
    TQWndDefualWindow(const QRectF& contentRect, Qt::WindowFlags style) : TQWndColorTitlebarBase(contentRect, style)
    {
        setTitlebarColor(kDefaultBlue);
    }
};
