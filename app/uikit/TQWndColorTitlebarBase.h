// A window whose title-bar strip is a TQColorTitlebar.
#pragma once

#include "uikit/TQColorTitlebar.h"
#include "uikit/TitlebarStripWindow.h"

// Holds the coloured bar its constructors make, so a caller can either set the colour through the
// window or work on the bar through titlebarView.
class TQWndColorTitlebarBase : public TitlebarStripWindow
{
public:
    explicit TQWndColorTitlebarBase(QWidget* parent = nullptr);
    TQWndColorTitlebarBase(const QRectF& contentRect, Qt::WindowFlags style);

    void setTitlebarColor(const QColor& color);
    TQColorTitlebar* titlebarView() const { return m_titlebarView; }

private:
    TQColorTitlebar* m_titlebarView;
};
