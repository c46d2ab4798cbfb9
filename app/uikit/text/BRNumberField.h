// The port field: numbers only, through a BRNumberFormatter it keeps for life, and no text from
// input methods (only the keyboard's Latin input).
#pragma once

#include "uikit/text/BRNumberFormatter.h"

#include <QLineEdit>
#include <QPointer>

class BRNumberField : public QLineEdit
{
public:
    explicit BRNumberField(QWidget* parent = nullptr);
    // Created in code at a y-up frame in its parent.
    BRNumberField(const QRectF& frame, QWidget* parent);

    quint64 max() const { return m_formatter->max(); }
    void setMax(quint64 max) { m_formatter->setMax(max); }

    // Refused: the number formatter stays, and "Can't change formatter" is logged.
    void setFormatter(QValidator* formatter);
    BRNumberFormatter* formatter() const { return m_formatter; }

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void SetUp();

    BRNumberFormatter* m_formatter = nullptr;
};
