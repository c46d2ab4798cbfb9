// A window whose title-bar strip is a TQColorTitlebar.
#pragma once

#include "uikit/windows/TQColorTitlebar.h"
#include "uikit/windows/TitlebarStripWindow.h"

class TQWndColorTitlebarBase : public TitlebarStripWindowWith<TQColorTitlebar>
{
public:
    explicit TQWndColorTitlebarBase(QWidget* parent = nullptr) : TitlebarStripWindowWith(parent) {}
    TQWndColorTitlebarBase(const QRectF& contentRect, Qt::WindowFlags style)
        : TitlebarStripWindowWith(contentRect, style)
    {
    }

    // The base constructors make the strip and lay it in place, so titlebarView() can already be
    // used when a subclass calls this from its own constructor body.
    void setTitlebarColor(const QColor& color) { titlebarView()->setBackgroundColor(color); }
};
