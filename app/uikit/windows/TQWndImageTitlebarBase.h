// A window whose title-bar strip is a TQImageTitlebar.
#pragma once

#include "uikit/windows/TQImageTitlebar.h"
#include "uikit/windows/TitlebarStripWindow.h"

class TQWndImageTitlebarBase : public TitlebarStripWindowWith<TQImageTitlebar>
{
public:
    explicit TQWndImageTitlebarBase(QWidget* parent = nullptr) : TitlebarStripWindowWith(parent) {}
    TQWndImageTitlebarBase(const QRectF& contentRect, Qt::WindowFlags style)
        : TitlebarStripWindowWith(contentRect, style)
    {
    }

    // The strip holds a null picture until this is called. The strip itself exists from
    // construction on, so the pointer needs no test here.
    void setTitlebarImage(const QPixmap& picture) { titlebarView()->setBackgroundImag(picture); }
};
