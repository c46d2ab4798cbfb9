/*
 * Splits item paths from the front: each call copies one component out and moves the caller's view
 * past it, so a path is walked by calling until it is empty.
 */
#include "multiwhiteboard/graphics/WBItemPath.h"

#include <cstdlib>

namespace multiwhiteboard {

bool TakePathComponent(std::string_view* path, WBPathComponent* out)
{
    if (path->empty())
        return false;
    const size_t slash = path->find('/');
    // "WBItem ID=5/Doc" yields name "WBItem", attr "ID", value "5" and leaves "Doc".
    std::string_view component = path->substr(0, slash);
    *path = slash == std::string_view::npos ? std::string_view{} : path->substr(slash + 1);

    *out = WBPathComponent{};
    const size_t blank = component.find(' ');
    out->name.assign(component.substr(0, blank));
    if (blank == std::string_view::npos)
        return true;
    std::string_view test = component.substr(blank);
    while (!test.empty() && test.front() == ' ')
        test.remove_prefix(1);
    const size_t equals = test.find('=');
    if (equals == std::string_view::npos)
        return true; // a test without "=" names nothing
    out->attr.assign(test.substr(0, equals));
    test.remove_prefix(equals + 1);
    while (!test.empty() && test.front() == ' ')
        test.remove_prefix(1);
    out->value.assign(test);
    return true;
}

bool TakeBoardComponent(std::string_view* path, uint32_t* id)
{
    WBPathComponent component;
    // A refused component has still been taken off: "Doc/Page" returns false and leaves "Page".
    if (!TakePathComponent(path, &component) || component.name != "WBItem" || component.attr != "ID")
        return false;
    *id = PathU32(component.value);
    return true;
}

uint32_t PathU32(const std::string& text)
{
    // Parses 64 bits and keeps the low 32: "-1" gives 4294967295, and text without a number gives
    // 0.
    return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

int32_t PathI32(const std::string& text)
{
    return static_cast<int32_t>(PathU32(text));
}

} // namespace multiwhiteboard
