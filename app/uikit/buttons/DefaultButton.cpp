#include "uikit/buttons/DefaultButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace uikit {

namespace {

const char kLinkName[] = "kes-default-button";

bool IsReturn(const QKeyEvent& key)
{
    // Shift or Control with Return is another command (a new line, a send), not the form's.
    const bool plain = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

class DefaultButtonLink final : public QObject
{
public:
    explicit DefaultButtonLink(QWidget& form) : QObject(&form), m_form(&form)
    {
        setObjectName(QLatin1String(kLinkName));
        form.installEventFilter(this);
    }

    void SetButton(QAbstractButton& button) { m_button = &button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_form || event->type() != QEvent::KeyPress)
            return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (!IsReturn(key))
            return false;
        // Held down, Return would submit the form again and again.
        if (key.isAutoRepeat())
            return true;
        // A button that answers Return itself (a dialog's auto-default ones) has taken the key
        // before it got here.
        QAbstractButton* target = m_button;
        if (!target || !target->isEnabled() || !target->isVisible())
            return false;
        target->click();
        return true;
    }

private:
    QPointer<QWidget> m_form;
    QPointer<QAbstractButton> m_button;
};

} // namespace

void SetDefaultButton(QWidget& form, QAbstractButton& button)
{
    auto* link = form.findChild<DefaultButtonLink*>(QLatin1String(kLinkName), Qt::FindDirectChildrenOnly);
    if (!link)
        link = new DefaultButtonLink(form);
    link->SetButton(button);
    // A dialog's own default button shows the same choice and answers the same key.
    if (auto* push = qobject_cast<QPushButton*>(&button))
        push->setDefault(true);
}

} // namespace uikit
