// Key handling of the chat's input box.
#include "uikit/text/TQTextView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

void TQTextView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || m_marked)
    {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // Only Shift counts: Control or Alt with Return is a plain Enter. Nothing is inserted.
    event->accept();
    TQTextViewDelegate* delegate = m_delegate.Get();
    if (!delegate)
        return;
    if (event->modifiers() & Qt::ShiftModifier)
        delegate->onShiftAndEnterKeyPress();
    else
        delegate->onEnterKeyPress();
}

void TQTextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_marked = !event->preeditString().isEmpty();
    QTextEdit::inputMethodEvent(event);
}
