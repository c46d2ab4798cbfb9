// Item paths of the board tree: components separated by "/", each an element name optionally
// followed by one attribute test "name=value" ("WBItem ID=5/Doc/Page Id=2").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace multiwhiteboard {

struct WBPathComponent
{
    std::string name;
    std::string attr;  // empty when the component has no test
    std::string value;
};

// Takes the first component off path. False when path is empty.
bool TakePathComponent(std::string_view* path, WBPathComponent* out);

// Takes "WBItem ID=<n>" off path; false for any other first component.
bool TakeBoardComponent(std::string_view* path, uint32_t* id);

// Numbers in paths are read the way peers write them ("%d"): negative text keeps its 32 bits.
uint32_t PathU32(const std::string& text);
int32_t PathI32(const std::string& text);

} // namespace multiwhiteboard
