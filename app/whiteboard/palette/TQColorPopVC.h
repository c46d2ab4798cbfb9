// The colour pop-over: a stroke swatch and a fill swatch, each with a button. A click on a
// button opens the shared colour panel aimed at this pop-over, asks the palette to close the
// pop-over and remembers the button; from then on every colour the user picks paints the swatch
// of the button clicked last and is reported through its closure, also after the pop-over has
// closed. Colours picked while the font panel is up belong to the text and are left alone here.
// Main thread only.
#pragma once

#include "uikit/windows/TQViewController.h"
#include "whiteboard/palette/MarkToolButton.h"

#include <QColor>
#include <QPointer>

#include <functional>

namespace whiteboard {

class TQColorPopVC final : public TQViewController
{
public:
    using ColorClosure = std::function<void(const QColor& color)>;

    const ColorClosure& returnStrokeColor() const { return m_returnStrokeColor; }
    void setReturnStrokeColor(ColorClosure closure) { m_returnStrokeColor = std::move(closure); }
    const ColorClosure& returnFillColor() const { return m_returnFillColor; }
    void setReturnFillColor(ColorClosure closure) { m_returnFillColor = std::move(closure); }
    const std::function<void()>& closePopover() const { return m_closePopover; }
    void setClosePopover(std::function<void()> closure) { m_closePopover = std::move(closure); }

    MarkToolButton* strokeColorBtn();
    QWidget* strokeColorView();
    MarkToolButton* fillColorBtn();
    QWidget* fillColorView();
    MarkToolButton* currentBtn() const { return m_currentBtn; }

    void viewDidLoad() override;
    void selectStrokeColor(MarkToolButton& sender);
    void selectFillColor(MarkToolButton& sender);
    void openColorPanel();
    // The colour panel's report of a picked colour.
    void changeColor(const QColor& color);

    // The colour a swatch shows.
    static QColor SwatchColor(const QWidget& swatch);

protected:
    QWidget* loadView() override;

private:
    void Select(MarkToolButton& sender);

    QPointer<MarkToolButton> m_strokeColorBtn;
    QPointer<QWidget> m_strokeColorView;
    QPointer<MarkToolButton> m_fillColorBtn;
    QPointer<QWidget> m_fillColorView;
    QPointer<MarkToolButton> m_currentBtn;
    ColorClosure m_returnStrokeColor;
    ColorClosure m_returnFillColor;
    std::function<void()> m_closePopover;
};

} // namespace whiteboard
