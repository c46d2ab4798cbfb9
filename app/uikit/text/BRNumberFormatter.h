// The number formatter of the port field: an edit is refused when it makes the text something
// other than a number no greater than max (compared as an unsigned 64-bit value, so a negative
// number is refused); an edit that does not make the text longer is always allowed.
#pragma once

#include <QValidator>

#include <cstdint>

class BRNumberFormatter : public QValidator
{
public:
    static constexpr quint64 kDefaultMax = 9223372036854775807ULL;

    explicit BRNumberFormatter(QObject* parent = nullptr) : QValidator(parent) {}

    quint64 max() const { return m_max; }
    void setMax(quint64 max) { m_max = max; }

    // The proposed text P with its proposed selection [selectionStart, +selectionLength), against
    // the text before the edit.
    bool isPartialStringValid(const QString& partialString, qsizetype selectionStart, qsizetype selectionLength,
                              const QString& originalString) const;

    // The text the next edit starts from; the field keeps it current.
    void setOriginalString(const QString& text) { m_original = text; }

    State validate(QString& input, int& position) const override;

private:
    quint64 m_max = kDefaultMax;
    QString m_original;
};
