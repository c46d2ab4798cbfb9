// The state-picture button.
#include "uikit/buttons/TQImageStateButton.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"

#include <QPainter>

// Paints a button from a list of pictures indexed by state, with index 0 for disabled.
// setButtonState() turns a state number into the cell's picture and enabled flag, and paintEvent()
// lets the cell stretch the matching picture over the whole button. Pictures have to be added
// first, since state changes are refused while the list is empty.
void TQImageStateButtonCell::drawWithFrame(QPainter& painter, const QRect& frame) const
{
    uikit::DrawStretched(painter, m_enabled ? m_img : m_disable, frame);
}

TQImageStateButton::TQImageStateButton(QWidget* parent) : QPushButton(parent) {}

TQImageStateButton::TQImageStateButton(const QRectF& frame, QWidget* parent) : QPushButton(parent)
{
    platform::ui::SetFrame(*this, frame);
}

qint64 TQImageStateButton::addStateImage(const QPixmap& picture)
{
    if (picture.isNull())
        return -1;
    // The first picture fills index 0 here and index 1 by the append below, so the first call
    // returns 2 and at(1) is valid.
    if (m_imgs.isEmpty())
        setDisableImage(picture);
    m_imgs.append(picture);
    if (m_cell.img().isNull())
        m_cell.setImg(m_imgs.at(1));
    return m_imgs.size();
}

qint64 TQImageStateButton::setDisableImage(const QPixmap& picture)
{
    if (picture.isNull())
        return -1;
    if (m_imgs.isEmpty())
        m_imgs.append(picture);
    else
        m_imgs[0] = picture;
    m_cell.setImg_Disable(picture);
    return 0;
}

qint64 TQImageStateButton::setStateImage(qint64 index, const QPixmap& picture)
{
    // With two pictures, index 2 appends and returns 2, while index 5 falls through to
    // addStateImage() and returns the new count, 3. An empty list also goes there, so that index 0
    // gets filled.
    if (!m_imgs.isEmpty() && index >= 0 && index <= m_imgs.size())
    {
        if (index == m_imgs.size())
            m_imgs.append(picture);
        else
            m_imgs[index] = picture;
        return index;
    }
    return addStateImage(picture);
}

qint64 TQImageStateButton::setButtonState(qint64 state)
{
    if (m_imgs.isEmpty())
        return -1;
    // Done before the comparison: with the default limit of 1, asking for 2 while in state 1
    // counts as no change.
    if (state > m_stateButtonType)
        state = 1;
    if (state == m_state)
        return state;
    const qint64 previous = m_state;
    m_state = state > 0 ? state : 0;
    m_cell.setEnabled(m_state > 0);
    // The base call is named on purpose: this class's own setEnabled(true) would call
    // setButtonState(1) and turn a state of 2 back into 1.
    QPushButton::setEnabled(m_state > 0);
    // A caller that allowed more states than it gave pictures for gets an empty picture rather
    // than a read past the list.
    m_cell.setImg(m_state < m_imgs.size() ? m_imgs.at(m_state) : QPixmap());
    update();
    return previous;
}

void TQImageStateButton::setEnabled(bool enabled)
{
    setButtonState(enabled ? 1 : -1);
    // Needed as well, because setButtonState() returns early when there are no pictures or the
    // state is unchanged.
    QPushButton::setEnabled(enabled);
}

void TQImageStateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell.drawWithFrame(painter, rect());
}
