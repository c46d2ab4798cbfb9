// A picture that acts as a button: it follows the pointer (hot), and fires its action as soon as
// the mouse button goes down, ending on its normal picture even while the button is held. As a
// picture view it shows the picture at its own size in the middle of the button, scaled down
// (proportions kept) only when the button is smaller.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class TQImageButton : public QWidget
{
    Q_OBJECT

public:
    enum State
    {
        kNormal = 0,
        kHot = 1,
        kPressed = 2,
        kDisabled = 3,
    };

    explicit TQImageButton(QWidget* parent = nullptr);

    // Each non-null picture replaces the stored one; the normal picture is shown whatever the
    // state, until the state next changes.
    void setImage(const QPixmap& normal, const QPixmap& hot, const QPixmap& press, const QPixmap& disable);
    // Nothing when unchanged. Pressed (2) fires the action at once and falls back to normal.
    void setState(int state);
    int state() const { return m_state; }
    // YES: state 0; NO: state 3.
    void setBEnable(bool enable);
    bool bEnable() const { return m_enable; }

    // Stored for the owner; not drawn.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    qint64 textSize() const { return m_textSize; }
    void setTextSize(qint64 size) { m_textSize = size; }
    // Returns the previous colour.
    QColor setTextColor(const QColor& color);
    const QColor& textColor() const { return m_textColor; }

    void sendClickedAction();

    // The picture on show.
    const QPixmap& image() const { return m_shown; }

Q_SIGNALS:
    // The button's action, sent with the button as sender.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QPixmap& PictureOf(int state) const;

    int m_state = kNormal;
    QPixmap m_normal;
    QPixmap m_hot;
    QPixmap m_press;
    QPixmap m_disable;
    QPixmap m_shown;
    QString m_text;
    qint64 m_textSize = 13;
    QColor m_textColor{Qt::white};
    bool m_enable = false;
};
