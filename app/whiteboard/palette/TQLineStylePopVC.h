// The line-style pop-over: three rows of picture buttons, line widths, line styles and fill
// modes, each button's tag being the value it offers (a width in points, a line style code 0 to
// 4, a fill mode code 0 to 2, as the shapes know them). A click reports the tag through the
// row's closure. Main thread only.
#pragma once

#include "uikit/windows/TQViewController.h"
#include "whiteboard/palette/MarkToolButton.h"

#include <functional>

namespace whiteboard {

class TQLineStylePopVC final : public TQViewController
{
public:
    using ValueClosure = std::function<void(qint64 value)>;

    // The values offered, in their rows' order.
    static const QList<qint64>& LineWidths();
    static const QList<qint64>& LineStyles();
    static const QList<qint64>& FillModes();

    const ValueClosure& returnLineWidth() const { return m_returnLineWidth; }
    void setReturnLineWidth(ValueClosure closure) { m_returnLineWidth = std::move(closure); }
    const ValueClosure& returnLineStyle() const { return m_returnLineStyle; }
    void setReturnLineStyle(ValueClosure closure) { m_returnLineStyle = std::move(closure); }
    const ValueClosure& returnFillMode() const { return m_returnFillMode; }
    void setReturnFillMode(ValueClosure closure) { m_returnFillMode = std::move(closure); }

    void clickLineWidthBtn(const MarkToolButton& sender);
    void clickLineStyleBtn(const MarkToolButton& sender);
    void clickFillModeBtn(const MarkToolButton& sender);

    // The button of a row by its tag (the view is loaded first); null when the row has none.
    MarkToolButton* lineWidthBtn(qint64 tag);
    MarkToolButton* lineStyleBtn(qint64 tag);
    MarkToolButton* fillModeBtn(qint64 tag);

protected:
    QWidget* loadView() override;

private:
    QWidget* m_widthRow = nullptr;
    QWidget* m_styleRow = nullptr;
    QWidget* m_fillRow = nullptr;
    ValueClosure m_returnLineWidth;
    ValueClosure m_returnLineStyle;
    ValueClosure m_returnFillMode;
};

} // namespace whiteboard
