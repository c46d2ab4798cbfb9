// The chat's input box: Return (or keypad Enter) tells the delegate to send, Shift with them to
// break the line, unless an input method is composing; every other key is the platform's.
#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QTextEdit>

class TQTextViewDelegate
{
public:
    virtual ~TQTextViewDelegate() = default;
    virtual void onEnterKeyPress() = 0;
    virtual void onShiftAndEnterKeyPress() = 0;
};

class TQTextView : public QTextEdit
{
public:
    explicit TQTextView(QWidget* parent = nullptr) : QTextEdit(parent) {}

    // Not owned; the reference empties when the delegate (a QObject) goes.
    void setTextViewDelegate(TQTextViewDelegate* delegate) { m_delegate.Set(delegate); }
    TQTextViewDelegate* textViewDelegate() const { return m_delegate.Get(); }

    // An input method shows marked text (a composition is under way).
    bool hasMarkedText() const { return m_marked; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    platform::ui::WeakDelegate<TQTextViewDelegate> m_delegate;
    bool m_marked = false;
};
