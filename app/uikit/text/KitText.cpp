#include "uikit/text/KitText.h"

#include <QTextDocument>

namespace uikit {

QLabel* MakeLabel(QWidget* parent, Qt::TextFormat format)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    return label;
}

QString PlainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Always markup, with the text escaped in it: an escaped text that no longer looked like
    // markup would show its entities.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace uikit
