// The password field.
#include "uikit/text/TQPsdTextEdit.h"

#include "uikit/text/TQTextEdit.h"

#include "platform/ui/Geometry.h"

#include <QPainter>

namespace {

// The view is the field's parent, so Qt deletes the field with it. Frame and macOS focus ring are
// off because the view paints the border around it.
QLineEdit* MakeSecureField(QWidget& view)
{
    auto* field = new QLineEdit(&view);
    field->setEchoMode(QLineEdit::Password);
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

} // namespace

TQPsdTextEdit::TQPsdTextEdit(QWidget* parent)
    : QWidget(parent), m_psdEdit(MakeSecureField(*this)), m_fromLayout(true)
{
    m_psdEdit->setGeometry(rect());
}

// A frame 200 wide gives a field 193 wide, from x 5 to 198.
TQPsdTextEdit::TQPsdTextEdit(const QRectF& frame, QWidget* parent)
    : QWidget(parent), m_psdEdit(MakeSecureField(*this)), m_colorBorder(0, 0, 255), m_fromLayout(false),
      m_fieldFrame(5, 5, frame.width() - 7, 22)
{
    // The view is sized first, because the field's y-up frame is measured from the view's bottom
    // edge.
    platform::ui::SetFrame(*this, frame);
    platform::ui::SetFrame(*m_psdEdit, m_fieldFrame);
}

void TQPsdTextEdit::setBorderColor(const QColor& color)
{
    m_colorBorder = color;
    update();
}

void TQPsdTextEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A cell made for this one paint; with no valid colour set, its drawBorder returns without
    // painting.
    TQTextEditCell border;
    border.setBorderColor(m_colorBorder);
    border.drawBorder(painter, rect(), true);
}

void TQPsdTextEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A y-up frame has to be placed again whenever the view's height changes.
    if (m_fromLayout)
        m_psdEdit->setGeometry(rect());
    else
        platform::ui::SetFrame(*m_psdEdit, m_fieldFrame);
}
