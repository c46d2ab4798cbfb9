#include "log/LogMask.h"

#include <array>
#include <cctype>

namespace Kestrune {

namespace {

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsBareValueEnd(char c)
{
    switch (c)
    {
    case ',': case ';': case '&': case ')': case ']': case '}': case '<': case '>': case '"':
    case '\'':
        return true;
    default:
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    }
}

size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// Copies a quoted value's quotes and masks what lies between them; an unterminated value is
// masked to the end. Returns the index after the closing quote.
size_t MaskQuoted(std::string_view text, size_t i, std::string& out)
{
    const char quote = text[i];
    out += quote;
    const size_t close = text.find(quote, i + 1);
    out += kMaskedValue;
    if (close == std::string_view::npos)
        return text.size();
    out += quote;
    return close + 1;
}

// Inside the start tag of a secret element (i just after its name): every attribute value is
// masked, and when the element has content, its text up to the next '<' too.
size_t MaskElement(std::string_view text, size_t i, std::string& out)
{
    while (i < text.size() && text[i] != '>')
    {
        if (text[i] == '"' || text[i] == '\'')
            i = MaskQuoted(text, i, out);
        else
            out += text[i++];
    }
    if (i >= text.size())
        return i;
    const bool selfClosed = out.back() == '/';
    out += text[i++]; // '>'
    if (selfClosed)
        return i;
    const size_t next = text.find('<', i);
    const size_t end = next == std::string_view::npos ? text.size() : next;
    if (end > i)
        out += kMaskedValue;
    return end;
}

// After a secret name outside a tag: "name=v", "name: v", "name"="v" or "name":"v".
size_t MaskKeyValue(std::string_view text, size_t i, std::string& out)
{
    size_t j = i;
    if (j < text.size() && (text[j] == '"' || text[j] == '\''))
        ++j; // the closing quote of a quoted key
    j = SkipBlanks(text, j);
    if (j >= text.size() || (text[j] != '=' && text[j] != ':'))
        return i;
    j = SkipBlanks(text, j + 1);
    out.append(text.substr(i, j - i));
    if (j >= text.size())
        return j;
    if (text[j] == '"' || text[j] == '\'')
        return MaskQuoted(text, j, out);
    size_t end = j;
    while (end < text.size() && !IsBareValueEnd(text[end]))
        ++end;
    if (end > j)
        out += kMaskedValue;
    return end;
}

} // namespace

bool IsSecretFieldName(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> kParts = {"password", "passwd", "pwd",
                                                              "token",    "secret", "checkcode"};
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view part : kParts)
        if (lower.find(part) != std::string::npos)
            return true;
    return false;
}

std::string MaskSecrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (!IsNameChar(text[i]))
        {
            out += text[i++];
            continue;
        }
        const size_t start = i;
        while (i < text.size() && IsNameChar(text[i]))
            ++i;
        const std::string_view name = text.substr(start, i - start);
        out.append(name);
        if (!IsSecretFieldName(name))
            continue;
        if (start > 0 && text[start - 1] == '<')
            i = MaskElement(text, i, out);
        else
            i = MaskKeyValue(text, i, out);
    }
    return out;
}

} // namespace Kestrune
