// One whiteboard's tree as the server keeps it: the boards ("WBItem ID=n") and the selection
// ("WBSel") below a "WBDoc" root, changed by the clients' insert, modify and delete messages.
// Items are addressed by paths of "Name" or "Name attr=value" components joined by "/"
// ("WBItem ID=5/Doc/Page Id=2/Obj ID=7"). A change the tree cannot apply is ignored: the
// server still relays it, as it relays every change unchanged.
#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <string>

namespace testbed::whiteboard {

class WBTree
{
public:
    WBTree();

    // Each top-level element of xml goes below the path (the root when empty; missing parts of
    // the path are made): it replaces a child of the same name and identity ("ID", "Id" or
    // "Guid"), or one of the same name when it has no identity; else it is appended. A path
    // whose missing part is no XML name (say "Doc=Page") is refused.
    bool Insert(const char* path, const char* xml);
    // Replaces the element at the path with xml's root (appended when missing).
    bool Modify(const char* path, const char* xml);
    bool Delete(const char* path);
    void Clear();

    // The compact text of the whole tree.
    std::string Text() const;

private:
    tinyxml2::XMLElement* Resolve(const std::string& path, bool make);
    void Place(tinyxml2::XMLElement* parent, const tinyxml2::XMLElement* element);

    tinyxml2::XMLDocument m_doc;
    tinyxml2::XMLElement* m_root;
};

} // namespace testbed::whiteboard
