// The coloured title-bar window.
#include "uikit/TQWndColorTitlebarBase.h"

// Both constructors make the coloured bar with the window as its parent and hand it to LayStrip.
// After that, setTitlebarColor only passes the colour on to that bar.
TQWndColorTitlebarBase::TQWndColorTitlebarBase(QWidget* parent)
    : TitlebarStripWindow(parent), m_titlebarView(new TQColorTitlebar(this))
{
    LayStrip(*m_titlebarView);
}

TQWndColorTitlebarBase::TQWndColorTitlebarBase(const QRectF& contentRect, Qt::WindowFlags style)
    : TitlebarStripWindow(contentRect, style), m_titlebarView(new TQColorTitlebar(this))
{
    LayStrip(*m_titlebarView);
}

void TQWndColorTitlebarBase::setTitlebarColor(const QColor& color)
{
    m_titlebarView->setBackgroundColor(color);
}
