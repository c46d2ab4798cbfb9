// Partial-string validation of numbers.
#include "uikit/text/BRNumberFormatter.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// What a plain number formatter reads as a whole number: an optional sign, digits and an
// optional fraction ([+-]?[0-9]+(\.[0-9]*)?). The integer part as an unsigned 64-bit value (a
// negative one wrapped round, as the comparison the field makes treats it); none when the text
// is no number or the integer does not fit in 64 bits. Read by hand: the field's first edit is
// part of the login window's first frame, and a regular expression compiled itself there.
std::optional<quint64> ReadInteger(const QString& text)
{
    qsizetype i = 0;
    const bool negative = i < text.size() && text.at(i) == QLatin1Char('-');
    if (i < text.size() && (negative || text.at(i) == QLatin1Char('+')))
        ++i;
    const qsizetype digits = i;
    quint64 magnitude = 0;
    for (; i < text.size() && IsAsciiDigit(text.at(i)); ++i)
    {
        const quint64 digit = static_cast<quint64>(text.at(i).unicode() - u'0');
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (i == digits)
        return std::nullopt;
    if (i < text.size() && text.at(i) == QLatin1Char('.'))
    {
        for (++i; i < text.size() && IsAsciiDigit(text.at(i)); ++i)
        {
        }
    }
    if (i != text.size())
        return std::nullopt;
    return negative ? 0 - magnitude : magnitude;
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
