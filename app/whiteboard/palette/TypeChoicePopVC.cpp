/*
 * Builds the button row from a span of variants and keeps the buttons in the variants' order, so
 * one index serves both lists. Button clicks and the subclasses' click methods all end in Choose.
 */
#include "whiteboard/palette/TypeChoicePopVC.h"

#include "shell/TQCommonString.h"

#include <QHBoxLayout>

namespace whiteboard {

// The span is a view, not a copy: the variants must outlive this object.
TypeChoicePopVC::TypeChoicePopVC(std::span<const marktool::Variant> choices) : m_choices(choices) {}

QWidget* TypeChoicePopVC::loadView()
{
    auto* view = new QWidget;
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const marktool::Variant& choice : m_choices)
    {
        auto* button = new MarkToolButton(choice.subType, QLatin1String(choice.image), view);
        // The code is captured by value, since the loop's reference is gone by the time of a
        // click.
        QObject::connect(button, &QToolButton::clicked, this, [this, code = choice.subType] { Choose(code); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    return view;
}

void TypeChoicePopVC::viewDidLoad()
{
    languageChanged();
}

void TypeChoicePopVC::languageChanged()
{
    // Until loadView has run there are no buttons, and this does nothing.
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setToolTip(CommonText(m_choices[static_cast<size_t>(i)].toolTipKey));
}

MarkToolButton* TypeChoicePopVC::ButtonAt(int index)
{
    view();
    return index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void TypeChoicePopVC::Choose(qint64 code)
{
    if (m_returnObjectType)
        m_returnObjectType(code);
}

TQPenPopVC::TQPenPopVC() : TypeChoicePopVC(marktool::PenVariants()) {}

TQLineTypePopVC::TQLineTypePopVC() : TypeChoicePopVC(marktool::LineVariants()) {}

TQRectTypePopVC::TQRectTypePopVC() : TypeChoicePopVC(marktool::RectVariants()) {}

} // namespace whiteboard
