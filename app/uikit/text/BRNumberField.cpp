// The number field.
#include "uikit/text/BRNumberField.h"

#include "log/Log.h"
#include "platform/ui/Geometry.h"

#include <QInputMethodEvent>

BRNumberField::BRNumberField(QWidget* parent) : QLineEdit(parent)
{
    SetUp();
}

BRNumberField::BRNumberField(const QRectF& frame, QWidget* parent) : QLineEdit(parent)
{
    platform::ui::SetFrame(*this, frame);
    SetUp();
}

void BRNumberField::SetUp()
{
    m_formatter = new BRNumberFormatter(this);
    m_formatter->setOriginalString(text());
    setValidator(m_formatter);
    // The formatter judges each edit against the text before it.
    connect(this, &QLineEdit::textChanged, m_formatter, &BRNumberFormatter::setOriginalString);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferNumbers);
}

void BRNumberField::setFormatter(QValidator*)
{
    KES_LOGW("Can't change formatter\n");
}

void BRNumberField::inputMethodEvent(QInputMethodEvent* event)
{
    // No composed text reaches a numbers-only field.
    event->ignore();
}
