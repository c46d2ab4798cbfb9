// Fixed-size text fields of core records: wide (UTF-32) and UTF-8 arrays with an ending zero,
// to and from QString. Reading stops at the first zero; writing zeroes the whole field first and
// keeps as many whole characters as leave room for the ending zero. A null text writes nothing.
#pragma once

#include "bridge/converters/TextConverters.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string_view>

template <size_t N>
inline void ReadWideField(const wchar_t (&field)[N], QString* target)
{
    CPPTOOC_WString(std::wstring_view(field, wcsnlen(field, N)), target);
}

// The whole field zeroed, then as many characters as leave room for the ending zero.
template <size_t N>
inline void WriteWideField(const QString& text, wchar_t (&field)[N])
{
    if (text.isNull())
        return;
    std::fill(std::begin(field), std::end(field), L'\0');
    if (!text.isValidUtf16())
        return;
    const QList<uint> characters = text.toUcs4();
    const auto count = std::min<qsizetype>(characters.size(), N - 1);
    for (qsizetype i = 0; i < count; ++i)
        field[i] = static_cast<wchar_t>(characters[i]);
}

template <size_t N>
inline void WriteUtf8Field(const QString& text, char (&field)[N])
{
    if (text.isNull())
        return;
    std::fill(std::begin(field), std::end(field), '\0');
    if (!text.isValidUtf16())
        return;
    const QByteArray bytes = text.toUtf8();
    auto count = std::min<qsizetype>(bytes.size(), N - 1);
    // A cut inside a character moves back to the character's first byte.
    if (count < bytes.size())
        while (count > 0 && (static_cast<unsigned char>(bytes[count]) & 0xC0) == 0x80)
            --count;
    std::memcpy(field, bytes.constData(), static_cast<size_t>(count));
}

