// The core container as the document parser and the session processor see it: boards by id and
// the session's replies.
#pragma once

#include <cstdint>

namespace multiwhiteboard {

class WBContainer;

class IMultiWBContainer
{
public:
    // The board for the id, made when new (id 0: the board makes its own); null on failure.
    virtual WBContainer* AllocWBContainer(uint32_t id) = 0;
    virtual void FreeWBContainer(WBContainer* board) = 0;
    virtual WBContainer* FindWBContainer(uint32_t id) = 0;
    virtual void OnLoginRep(uint16_t result) = 0;
    virtual void OnBye() = 0;
    virtual void OnClearDoc() = 0;
    virtual void OnGetDocRep() = 0;

protected:
    ~IMultiWBContainer() = default;
};

} // namespace multiwhiteboard
