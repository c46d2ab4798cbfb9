// A button drawn from four pictures (normal, hot, pressed, disabled) with a centred title; a
// title too long for the button is shortened with "..." and shown whole in the tool tip.
#pragma once

#include "uikit/buttons/TQ4StateButtonCell.h"

#include <QCursor>
#include <QPushButton>

class TQ4StateButton : public QPushButton
{
public:
    // Loaded from a layout file: the title font is the system font of 12.
    explicit TQ4StateButton(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent: the system font of 14.
    TQ4StateButton(const QRectF& frame, QWidget* parent);

    // Stored unchanged, null pictures included; no redraw.
    void setImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& press, const QPixmap& disable);
    // A valid colour replaces the normal or the pressed title colour.
    void setTitleColor(const QColor& normal, const QColor& press);
    // Shows the title whole when it fits the button's width less 45, else the shortest prefix
    // with "..." that reaches that limit; the whole title goes to realTitle and the tool tip.
    void setTitle(const QString& title);

    const QString& realTitle() const { return m_realTitle; }
    const QCursor& specialCursor() const { return m_specialCursor; }
    // Kept for the owner; the button does not use it.
    void setSpecialCursor(const QCursor& cursor) { m_specialCursor = cursor; }

    TQ4StateButtonCell& cell() { return m_cell; }
    const TQ4StateButtonCell& cell() const { return m_cell; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TQ4StateButtonCell m_cell;
    QString m_realTitle;
    QCursor m_specialCursor;
};
