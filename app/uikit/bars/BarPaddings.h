// The paddings and the item spacing the kit's bars lay their items out by, with the accessors
// their owners set them through. Vertical paddings are measured y-up, from the bar's bottom.
#pragma once

#include <QtGlobal>

class BarPaddings
{
public:
    BarPaddings(qint64 left, qint64 top, qint64 right, qint64 bottom, qint64 space)
        : m_paddingLeft(left), m_paddingTop(top), m_paddingRight(right), m_paddingBottom(bottom),
          m_spaceWidth(space)
    {
    }

    qint64 int_PaddingLeft() const { return m_paddingLeft; }
    void setInt_PaddingLeft(qint64 padding) { m_paddingLeft = padding; }
    qint64 int_PaddingTop() const { return m_paddingTop; }
    void setInt_PaddingTop(qint64 padding) { m_paddingTop = padding; }
    qint64 int_PaddingRight() const { return m_paddingRight; }
    void setInt_PaddingRight(qint64 padding) { m_paddingRight = padding; }
    qint64 int_PaddingBottom() const { return m_paddingBottom; }
    void setInt_PaddingBottom(qint64 padding) { m_paddingBottom = padding; }
    qint64 int_SpaceWidth() const { return m_spaceWidth; }
    void setInt_SpaceWidth(qint64 width) { m_spaceWidth = width; }

protected:
    ~BarPaddings() = default;

    qint64 m_paddingLeft;
    qint64 m_paddingTop;
    qint64 m_paddingRight;
    qint64 m_paddingBottom;
    qint64 m_spaceWidth;
};
