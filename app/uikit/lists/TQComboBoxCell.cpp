// The combo box's painting object.
#include "uikit/lists/TQComboBoxCell.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"

#include <QPainter>
#include <QPainterPath>

// Supplies the geometry and frame painting of a combo box. The two arrow pictures are fetched
// once, here, and drawFrame() picks between them by the popup flag. The rectangles count y upwards
// and have to be flipped before painting or placing a widget.
TQComboBoxCell::TQComboBoxCell()
{
    platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
    m_imgNormal = store.Picture(QStringLiteral("img-cmb-normal"));
    m_imgPress = store.Picture(QStringLiteral("img-cmb-press"));
}

QRectF TQComboBoxCell::arrowRect(const QSizeF& bounds) const
{
    return QRectF(bounds.width() - m_btnWidth - 1, 0, m_btnWidth, bounds.height());
}

QRectF TQComboBoxCell::textRect(const QSizeF& bounds) const
{
    // The -2 and +1 cancel out, leaving the text centred: height 30 with an edit height of 18
    // gives y 6, ending at 24. On the right it stops one unit short of the arrow.
    return QRectF(m_marginLeft, (bounds.height() - m_editHeight - 2) * 0.5 + 1,
                  bounds.width() - m_marginLeft - m_btnWidth - 2, m_editHeight);
}

QRectF TQComboBoxCell::editorRect(const QSizeF& bounds) const
{
    // Two lower and three higher than the text area, so the editor's own inset lines its text
    // up with the drawn one.
    return QRectF(m_marginLeft, (bounds.height() - m_editHeight - 2) * 0.5 - 1,
                  bounds.width() - m_marginLeft - m_btnWidth - 2, m_editHeight + 3);
}

void TQComboBoxCell::drawFrame(QPainter& painter, const QSizeF& bounds) const
{
    uikit::DrawStretched(painter, m_isPopup ? m_imgPress : m_imgNormal,
                         platform::ui::FlipRect(arrowRect(bounds), bounds.height()));
    QPainterPath border;
    border.addRoundedRect(QRectF(QPointF(0, 0), bounds), 5, 5);
    // Set after the arrow is drawn and not undone here, so whatever the caller paints next with
    // this painter is clipped to the rounded border too.
    painter.setClipPath(border);
    painter.setPen(QPen(m_colorBorder, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}
