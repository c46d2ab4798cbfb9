// The painting object of TQ4StateButton: four state pictures and two title colours.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

class TQ4StateButtonCell
{
public:
    bool bMouseEnter() const { return m_mouseEnter; }
    void setBMouseEnter(bool inside) { m_mouseEnter = inside; }

    const QPixmap& img_Normal() const { return m_normal; }
    const QPixmap& img_Hot() const { return m_hot; }
    const QPixmap& img_Press() const { return m_press; }
    const QPixmap& img_Disable() const { return m_disable; }
    void setImg_Normal(const QPixmap& picture) { m_normal = picture; }
    void setImg_Hot(const QPixmap& picture) { m_hot = picture; }
    void setImg_Press(const QPixmap& picture) { m_press = picture; }
    void setImg_Disable(const QPixmap& picture) { m_disable = picture; }

    const QColor& color_Normal() const { return m_colorNormal; }
    const QColor& color_Press() const { return m_colorPress; }
    void setColor_Normal(const QColor& color) { m_colorNormal = color; }
    void setColor_Press(const QColor& color) { m_colorPress = color; }

    // The picture of the state: disabled, else pressed while held down, else hot under the
    // pointer, else normal.
    const QPixmap& PictureFor(bool enabled, bool highlighted) const;

    // The state picture stretched over the frame, then the title centred in the pressed or the
    // normal colour, in the default text font whatever the button's font.
    void drawWithFrame(QPainter& painter, const QRect& frame, const QString& title, bool enabled,
                       bool highlighted) const;

private:
    bool m_mouseEnter = false;
    QPixmap m_normal;
    QPixmap m_hot;
    QPixmap m_press;
    QPixmap m_disable;
    QColor m_colorNormal{Qt::white};
    QColor m_colorPress{128, 128, 128};
};
