// The painting object of TQComboBox: the arrow picture at the right (pressed while the list is
// open), a thin rounded border, and where the text and its editor go, all in y-up rectangles
// of the combo box's bounds.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

class TQComboBoxCell
{
public:
    TQComboBoxCell();

    const QPixmap& img_Btn_Normal() const { return m_imgNormal; }
    void setImg_Btn_Normal(const QPixmap& picture) { m_imgNormal = picture; }
    const QPixmap& img_Btn_Press() const { return m_imgPress; }
    void setImg_Btn_Press(const QPixmap& picture) { m_imgPress = picture; }
    qint64 int_BtnWidth() const { return m_btnWidth; }
    void setInt_BtnWidth(qint64 width) { m_btnWidth = width; }
    const QColor& color_Border() const { return m_colorBorder; }
    void setBorderColor(const QColor& color) { m_colorBorder = color; }
    // Kept: the border is always the thinnest line the device draws.
    qint64 int_BorderWidth() const { return m_borderWidth; }
    void setInt_BorderWidth(qint64 width) { m_borderWidth = width; }
    qint64 int_MarginLeft() const { return m_marginLeft; }
    void setInt_MarginLeft(qint64 margin) { m_marginLeft = margin; }
    qint64 int_EditHeight() const { return m_editHeight; }
    void setInt_EditHeight(qint64 height) { m_editHeight = height; }
    bool b_IsPopup() const { return m_isPopup; }
    void setB_IsPopup(bool popup) { m_isPopup = popup; }

    // y-up rectangles in bounds of that size.
    QRectF arrowRect(const QSizeF& bounds) const;
    QRectF textRect(const QSizeF& bounds) const;
    QRectF editorRect(const QSizeF& bounds) const;

    // The arrow, then the rounded border, which stays the clip for what is drawn after it.
    void drawFrame(QPainter& painter, const QSizeF& bounds) const;

private:
    QPixmap m_imgNormal;
    QPixmap m_imgPress;
    qint64 m_btnWidth = 20;
    QColor m_colorBorder{Qt::black};
    qint64 m_borderWidth = 1;
    qint64 m_marginLeft = 5;
    qint64 m_editHeight = 24;
    bool m_isPopup = false;
};
