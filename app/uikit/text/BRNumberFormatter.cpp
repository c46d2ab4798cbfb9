// Partial-string validation of numbers.
#include "uikit/text/BRNumberFormatter.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// What a plain number formatter reads as a whole number: an optional sign, digits and an
// optional fraction. The integer part as an unsigned 64-bit value (a negative one wrapped round,
// as the comparison the field makes treats it); none when the text is no number or the integer
// does not fit in 64 bits.
std::optional<quint64> ReadInteger(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]+)(\\.[0-9]*)?$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const quint64 magnitude = match.captured(2).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return match.captured(1) == QLatin1String("-") ? 0 - magnitude : magnitude;
}

} // namespace

bool BRNumberFormatter::isPartialStringValid(const QString& partialString, qsizetype selectionStart,
                                             qsizetype selectionLength, const QString& originalString) const
{
    if (partialString.size() <= originalString.size())
        return true;
    const qsizetype end = std::min(partialString.size(), selectionStart + selectionLength);
    for (qsizetype i = std::max<qsizetype>(0, selectionStart); i < end; ++i)
    {
        if (!partialString.at(i).isDigit())
            return false;
    }
    const std::optional<quint64> value = ReadInteger(partialString);
    // Too large for 64 bits reads as more than any max.
    return value && *value <= m_max;
}

QValidator::State BRNumberFormatter::validate(QString& input, int& position) const
{
    // After typing or pasting the proposed selection is the insertion point.
    return isPartialStringValid(input, position, 0, m_original) ? Acceptable : Invalid;
}
