/*
 * Turns three fixed value lists into rows of picture buttons. One value serves as a button's tag,
 * as the number in its picture's name and as what a click reports. loadView binds each row to its
 * handler, which passes the sender's tag to that row's closure; storing the choice and closing the
 * pop-over are left to the closures.
 */
#include "whiteboard/palette/TQLineStylePopVC.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace whiteboard {

namespace {

// A click in a row whose closure was never set is ignored; calling an empty std::function would
// throw.
void Fire(const TQLineStylePopVC::ValueClosure& closure, qint64 value)
{
    if (closure)
        closure(value);
}

} // namespace

const QList<qint64>& TQLineStylePopVC::LineWidths()
{
    static const QList<qint64> widths{1, 2, 4, 6, 8};
    return widths;
}

const QList<qint64>& TQLineStylePopVC::LineStyles()
{
    // Solid, dashed, dotted, dash-dot, dash-dot-dot.
    static const QList<qint64> styles{0, 1, 2, 3, 4};
    return styles;
}

const QList<qint64>& TQLineStylePopVC::FillModes()
{
    // Outline only, outline and fill, fill only.
    static const QList<qint64> modes{0, 1, 2};
    return modes;
}

QWidget* TQLineStylePopVC::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const auto addRow = [&](const QList<qint64>& values, const char* imageFormat,
                            void (TQLineStylePopVC::*action)(const MarkToolButton&)) {
        auto* row = new QWidget(view);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        for (qint64 value : values)
        {
            // Width 4 with "wb_linewidth_%1" gives tag 4 and picture "wb_linewidth_4", so a value
            // added to a list needs a picture of that number.
            auto* button = new MarkToolButton(value, QString::fromLatin1(imageFormat).arg(value), row);
            QObject::connect(button, &QToolButton::clicked, this, [this, button, action] { (this->*action)(*button); });
            line->addWidget(button);
        }
        line->addStretch();
        column->addWidget(row);
        return row;
    };
    m_widthRow = addRow(LineWidths(), "wb_linewidth_%1", &TQLineStylePopVC::clickLineWidthBtn);
    m_styleRow = addRow(LineStyles(), "wb_linestyle_%1", &TQLineStylePopVC::clickLineStyleBtn);
    m_fillRow = addRow(FillModes(), "wb_fillmode_%1", &TQLineStylePopVC::clickFillModeBtn);
    return view;
}

void TQLineStylePopVC::clickLineWidthBtn(const MarkToolButton& sender)
{
    Fire(m_returnLineWidth, sender.tag());
}

void TQLineStylePopVC::clickLineStyleBtn(const MarkToolButton& sender)
{
    Fire(m_returnLineStyle, sender.tag());
}

void TQLineStylePopVC::clickFillModeBtn(const MarkToolButton& sender)
{
    Fire(m_returnFillMode, sender.tag());
}

MarkToolButton* TQLineStylePopVC::lineWidthBtn(qint64 tag)
{
    // The row pointer is null until loadView has run, so view() has to come before the
    // dereference.
    view();
    return MarkToolButton::FindByTag(*m_widthRow, tag);
}

MarkToolButton* TQLineStylePopVC::lineStyleBtn(qint64 tag)
{
    view();
    return MarkToolButton::FindByTag(*m_styleRow, tag);
}

// Searches the fill row alone, because tags repeat between rows: 2 is fill only here, a width in
// lineWidthBtn and dotted in lineStyleBtn.
MarkToolButton* TQLineStylePopVC::fillModeBtn(qint64 tag)
{
    view();
    return MarkToolButton::FindByTag(*m_fillRow, tag);
}

} // namespace whiteboard
