// A window whose title-bar strip is a TQImageTitlebar.
#pragma once

#include "uikit/TQImageTitlebar.h"
#include "uikit/TitlebarStripWindow.h"

// Holds the pictured bar its constructors make, so a caller can either set the picture through the
// window or work on the bar through titlebarView.
class TQWndImageTitlebarBase : public TitlebarStripWindow
{
public:
    explicit TQWndImageTitlebarBase(QWidget* parent = nullptr);
    TQWndImageTitlebarBase(const QRectF& contentRect, Qt::WindowFlags style);

    void setTitlebarImage(const QPixmap& picture);
    TQImageTitlebar* titlebarView() const { return m_titlebarView; }

private:
    TQImageTitlebar* m_titlebarView;
};
