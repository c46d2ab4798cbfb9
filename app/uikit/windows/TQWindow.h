// A window with a title view of its own: building the title bar makes the window 22 taller,
// growing equally up and down, and lays a TQWindowTitle along the top of its content.
#pragma once

#include "uikit/windows/TQWindowTitle.h"

#include <QPointer>
#include <QWidget>

class QScreen;

class TQWindow : public QWidget
{
public:
    // Loaded from a layout file.
    explicit TQWindow(QWidget* parent = nullptr);
    // Created in code with a y-up content rectangle on the screen and a window style.
    TQWindow(const QRectF& contentRect, Qt::WindowFlags style, QWidget* parent = nullptr);
    // The same on a given screen.
    TQWindow(const QRectF& contentRect, Qt::WindowFlags style, QScreen* screen);

    void buildCustomTitleBar();
    // Offered, not used by the windows: moves every child of the window into a content view of
    // the window's size.
    void buildCustomContenView();
    // Does nothing: the title bar is always 22 high.
    void setWindowTitleHeight(qint64) {}

    TQWindowTitle* view_Title() const { return m_title; }
    void setView_Title(TQWindowTitle* title) { m_title = title; }
    QWidget* view_Content() const { return m_content; }
    void setView_Content(QWidget* content) { m_content = content; }
    qint64 int_Titlebar_Height() const { return m_titlebarHeight; }
    void setInt_Titlebar_Height(qint64 height) { m_titlebarHeight = height; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Initialise();

    QPointer<TQWindowTitle> m_title;
    QPointer<QWidget> m_content;
    qint64 m_titlebarHeight = 0;
};
