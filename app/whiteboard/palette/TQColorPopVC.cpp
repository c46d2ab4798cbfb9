/*
 * Lays out a stroke and a fill swatch with a button each, and routes the shared colour panel's
 * picks to one of them. Both buttons go through Select, which records the clicked one; changeColor
 * later compares that record with the two buttons to choose the swatch to repaint and the closure
 * to call.
 */
#include "whiteboard/palette/TQColorPopVC.h"

#include "whiteboard/palette/SharedPanels.h"

#include <QFrame>
#include <QGridLayout>

namespace whiteboard {

namespace {

// Keeps the colour in the swatch's own palette under the Window role, the one SwatchColor reads
// back, so both must use the same role.
void Paint(QWidget& swatch, const QColor& color)
{
    QPalette palette = swatch.palette();
    palette.setColor(QPalette::Window, color);
    swatch.setPalette(palette);
}

QFrame* MakeSwatch(QWidget* parent, const char* name)
{
    auto* swatch = new QFrame(parent);
    swatch->setObjectName(QLatin1String(name));
    swatch->setFrameShape(QFrame::Box);
    swatch->setFixedSize(48, 24);
    // A plain child widget leaves its background unpainted, so without this the swatch would show
    // only its box.
    swatch->setAutoFillBackground(true);
    return swatch;
}

} // namespace

QWidget* TQColorPopVC::loadView()
{
    auto* view = new QWidget;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    m_strokeColorBtn = new MarkToolButton(0, QStringLiteral("wb_tool_pencil"), view);
    m_strokeColorView = MakeSwatch(view, "strokeColorView");
    m_fillColorBtn = new MarkToolButton(1, QStringLiteral("wb_fillmode_2"), view);
    m_fillColorView = MakeSwatch(view, "fillColorView");
    grid->addWidget(m_strokeColorView, 0, 0);
    grid->addWidget(m_strokeColorBtn, 0, 1);
    grid->addWidget(m_fillColorView, 1, 0);
    grid->addWidget(m_fillColorBtn, 1, 1);
    MarkToolButton* stroke = m_strokeColorBtn;
    MarkToolButton* fill = m_fillColorBtn;
    QObject::connect(stroke, &QToolButton::clicked, this, [this, stroke] { selectStrokeColor(*stroke); });
    QObject::connect(fill, &QToolButton::clicked, this, [this, fill] { selectFillColor(*fill); });
    return view;
}

// No closure runs here, so these colours have to match the green that shareInstance gives the tool
// palette.
void TQColorPopVC::viewDidLoad()
{
    // The palette starts with green for both.
    Paint(*m_strokeColorView, Qt::green);
    Paint(*m_fillColorView, Qt::green);
}

MarkToolButton* TQColorPopVC::strokeColorBtn()
{
    view();
    return m_strokeColorBtn;
}

QWidget* TQColorPopVC::strokeColorView()
{
    view();
    return m_strokeColorView;
}

MarkToolButton* TQColorPopVC::fillColorBtn()
{
    view();
    return m_fillColorBtn;
}

QWidget* TQColorPopVC::fillColorView()
{
    view();
    return m_fillColorView;
}

void TQColorPopVC::selectStrokeColor(MarkToolButton& sender)
{
    Select(sender);
}

void TQColorPopVC::selectFillColor(MarkToolButton& sender)
{
    Select(sender);
}

void TQColorPopVC::Select(MarkToolButton& sender)
{
    openColorPanel();
    if (m_closePopover)
        m_closePopover();
    // Set last, so a colour reported while the panel opens or the closure runs still goes to the
    // button clicked before, or nowhere on the first click.
    m_currentBtn = &sender;
}

void TQColorPopVC::openColorPanel()
{
    SetColorPanelTarget(this, [this](const QColor& color) { changeColor(color); });
    OrderFrontColorPanel();
}

void TQColorPopVC::changeColor(const QColor& color)
{
    // While the font panel is up the colour panel picks the text's colour.
    if (FontPanelVisible())
        return;
    const QColor device = color.toRgb();
    if (!device.isValid())
        return;
    // The pointers turn null when the buttons are destroyed; without the null test two null ones
    // would compare equal and a null swatch could be painted.
    if (m_currentBtn && m_currentBtn == m_strokeColorBtn)
    {
        Paint(*m_strokeColorView, device);
        if (m_returnStrokeColor)
            m_returnStrokeColor(device);
    }
    else if (m_currentBtn && m_currentBtn == m_fillColorBtn)
    {
        Paint(*m_fillColorView, device);
        if (m_returnFillColor)
            m_returnFillColor(device);
    }
}

QColor TQColorPopVC::SwatchColor(const QWidget& swatch)
{
    return swatch.palette().color(QPalette::Window);
}

} // namespace whiteboard
