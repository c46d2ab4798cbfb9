// A button that shows one picture per application state (microphone on / off, for one) and a
// disabled picture, with no hover or press look. The list of pictures holds the disabled one at
// index 0 and the picture of state n at index n.
#pragma once

#include <QList>
#include <QPixmap>
#include <QPushButton>

class TQImageStateButtonCell
{
public:
    const QPixmap& img() const { return m_img; }
    void setImg(const QPixmap& picture) { m_img = picture; }
    const QPixmap& img_Disable() const { return m_disable; }
    void setImg_Disable(const QPixmap& picture) { m_disable = picture; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The current picture when enabled, the disabled one otherwise, stretched over the frame.
    void drawWithFrame(QPainter& painter, const QRect& frame) const;

private:
    QPixmap m_img;
    QPixmap m_disable;
    bool m_enabled = true;
};

class TQImageStateButton : public QPushButton
{
public:
    explicit TQImageStateButton(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent.
    TQImageStateButton(const QRectF& frame, QWidget* parent);

    // Appends the picture of the next state and returns the number of pictures, or -1 for a null
    // picture. The first picture of an empty list is also the disabled picture.
    qint64 addStateImage(const QPixmap& picture);
    // Index 0; returns 0, or -1 for a null picture.
    qint64 setDisableImage(const QPixmap& picture);
    // Puts the picture at index n (appends when n is the length) and returns n; otherwise adds it.
    // The picture on show is not refreshed.
    qint64 setStateImage(qint64 index, const QPixmap& picture);
    // Returns the previous state, or -1 (and changes nothing) while there are no pictures. A
    // state above stateButtonType becomes 1; 0 or less disables the button.
    qint64 setButtonState(qint64 state);
    qint64 buttonState() const { return m_state; }
    // State 1 when enabling, the disabled picture when disabling. Hides QWidget::setEnabled, which
    // would leave the picture alone: call it on the button's own type.
    void setEnabled(bool enabled);

    int stateButtonType() const { return m_stateButtonType; }
    void setStateButtonType(int type) { m_stateButtonType = type; }
    const QList<QPixmap>& imgs() const { return m_imgs; }
    const TQImageStateButtonCell& btnCell() const { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TQImageStateButtonCell m_cell;
    QList<QPixmap> m_imgs;
    int m_stateButtonType = 1;
    qint64 m_state = 1;
};
