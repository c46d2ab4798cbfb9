// What the coloured and the pictured title-bar windows share. Linux has no transparent title
// bar to lay a strip under, so the strip (22 high) lies along the top of the window's content,
// beneath every other child, and follows the window's width. The window is white and moves when
// its background is dragged: a press that no control takes (the strip takes none) asks the window
// system for a move.
#pragma once

#include <QPointer>
#include <QWidget>

class TitlebarStripWindow : public QWidget
{
public:
    static constexpr int kStripHeight = 22;

protected:
    explicit TitlebarStripWindow(QWidget* parent);
    // Created in code with a y-up content rectangle on the screen and a window style.
    TitlebarStripWindow(const QRectF& contentRect, Qt::WindowFlags style);

    // Puts the strip in place; called once by the subclass that made it.
    void LayStrip(QWidget& strip);

    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void Initialise();

    QPointer<QWidget> m_strip;
};

// A strip window that owns a strip of its own type.
template <class Strip>
class TitlebarStripWindowWith : public TitlebarStripWindow
{
public:
    Strip* titlebarView() const { return m_titlebarView; }

protected:
    explicit TitlebarStripWindowWith(QWidget* parent) : TitlebarStripWindow(parent), m_titlebarView(new Strip(this))
    {
        LayStrip(*m_titlebarView);
    }
    TitlebarStripWindowWith(const QRectF& contentRect, Qt::WindowFlags style)
        : TitlebarStripWindow(contentRect, style), m_titlebarView(new Strip(this))
    {
        LayStrip(*m_titlebarView);
    }

private:
    Strip* m_titlebarView;
};
