// The pictured title-bar window.
#include "uikit/TQWndImageTitlebarBase.h"

// Both constructors make the pictured bar with the window as its parent and hand it to LayStrip.
// After that, setTitlebarImage only passes the picture on to that bar.
TQWndImageTitlebarBase::TQWndImageTitlebarBase(QWidget* parent)
    : TitlebarStripWindow(parent), m_titlebarView(new TQImageTitlebar(this))
{
    LayStrip(*m_titlebarView);
}

TQWndImageTitlebarBase::TQWndImageTitlebarBase(const QRectF& contentRect, Qt::WindowFlags style)
    : TitlebarStripWindow(contentRect, style), m_titlebarView(new TQImageTitlebar(this))
{
    LayStrip(*m_titlebarView);
}

void TQWndImageTitlebarBase::setTitlebarImage(const QPixmap& picture)
{
    m_titlebarView->setBackgroundImag(picture);
}
