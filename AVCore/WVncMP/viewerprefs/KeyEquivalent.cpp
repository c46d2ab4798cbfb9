/*
 * Turns a key combination into text, either raw for descriptions or as the symbols a user reads.
 * For the latter, UserString decodes the characters into code points, puts the modifier symbols
 * first, then writes each point as a symbol, a function key name or its own upper-cased character.
 * The work is done on code points because the private-use characters that name keys take several
 * bytes in UTF-8.
 */
#include "viewerprefs/KeyEquivalent.h"

#include <cstdio>
#include <vector>

namespace viewerprefs
{

namespace
{

constexpr char32_t kForwardDelete = 0xF728;
constexpr char32_t kF1 = 0xF704;
constexpr char32_t kF15 = 0xF712;

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself, so odd
// characters from a settings file display as something rather than vanish.
std::vector<char32_t> Decode(const std::string& text)
{
    std::vector<char32_t> points;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        // The lead byte gives its low bits and each following byte adds six: C3 A9 starts as 3 and
        // becomes (3 << 6) | 0x29 = 0xE9.
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        // The length test comes before the loop, so a sequence cut off at the end of the text is
        // never read past it.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        if (!valid)
        {
            // Only the lead byte is used up, and decoding resumes at the next one: C3 41 gives the
            // points 0xC3 and 'A'.
            points.push_back(lead);
            ++i;
            continue;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

void Encode(char32_t point, std::string& out)
{
    if (point < 0x80)
        out += static_cast<char>(point);
    else if (point < 0x800)
    {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    else if (point < 0x10000)
    {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Null means the point has no symbol, and UserString then tries the function key range and finally
// the character itself.
const char* Symbol(char32_t point)
{
    switch (point)
    {
    case 3:
        return "⌅";
    case 8:
        return "⌫";
    case 9:
        return "⇥";
    case 13:
        return "↩";
    case 27:
        return "⎋";
    case 32:
        return "␣";
    case 127:
        return "⌦";
    case 0xF700:
        return "↑";
    case 0xF701:
        return "↓";
    case 0xF702:
        return "←";
    case 0xF703:
        return "→";
    case 0xF729:
        return "↖";
    case 0xF72B:
        return "↘";
    case 0xF72C:
        return "⇞";
    case 0xF72D:
        return "⇟";
    default:
        return nullptr;
    }
}

bool IsUpper(char32_t point)
{
    return point >= 'A' && point <= 'Z';
}

char32_t Upper(char32_t point)
{
    return point >= 'a' && point <= 'z' ? point - 'a' + 'A' : point;
}

} // namespace

std::string KeyEquivalent::Description() const
{
    char modifiers[16];
    // Two characters of prefix, eight digits and the terminator take 11 of the 16 bytes. The
    // command mask alone prints as 0x00100000.
    std::snprintf(modifiers, sizeof(modifiers), "0x%.8x", m_modifiers);
    return std::string(modifiers) + " (" + m_characters + ")";
}

std::string KeyEquivalent::UserString() const
{
    const std::vector<char32_t> points = Decode(m_characters);
    std::string text;
    for (char32_t point : points)
        if (point == kForwardDelete)
            return std::string();
    if (points.empty())
        return text;

    bool upper = false;
    for (char32_t point : points)
        upper = upper || IsUpper(point);
    // An upper-case ASCII letter implies shift even when the mask lacks it, so "A" with no
    // modifiers shows as "⇧A" and "a" as "A". This has to be found out before the loop below
    // upper-cases everything.
    if (upper || (m_modifiers & kShiftKeyMask))
        text += "⇧";
    if (m_modifiers & kControlKeyMask)
        text += "⌃";
    if (m_modifiers & kAlternateKeyMask)
        text += "⌥";
    if (m_modifiers & kCommandKeyMask)
        text += "⌘";

    for (char32_t point : points)
    {
        // Changes ASCII letters only, so the points that Symbol and the function key range look
        // for come through untouched, and a letter such as é keeps its case.
        point = Upper(point);
        if (const char* symbol = Symbol(point))
            text += symbol;
        else if (point >= kF1 && point <= kF15)
        {
            // Appended piece by piece: "F" + std::to_string(...) inserts at the front, which
            // GCC 12 at -O2 takes for an overlapping copy (-Wrestrict, a false positive).
            text += 'F';
            // The function keys are consecutive: 0xF706 - 0xF704 + 1 gives "F3", and the last one,
            // 0xF712, gives "F15".
            text += std::to_string(point - kF1 + 1);
        }
        else
            Encode(point, text);
    }
    return text;
}

} // namespace viewerprefs
