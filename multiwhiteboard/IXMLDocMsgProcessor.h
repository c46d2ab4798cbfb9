// Local board changes turned into session messages (item path plus element text).
#pragma once

#include "multiwhiteboard/container/WBData.h"

#include <cstdint>

namespace multiwhiteboard {

// MultiWBContainer hands this interface to each board it makes, in the board's Init. The container
// also uses it directly: it calls InitSel(0) when the room's document list has been answered, and
// OnFileAdded when a file's server details become known.
class IXMLDocMsgProcessor
{
public:
    virtual void InitSel(uint32_t selected) = 0;
    virtual void OnCloseAll(const uint32_t* ids, uint32_t count) = 0;
    virtual void OnActive(uint32_t id) = 0;
    virtual void OnDocClosed(uint32_t id) = 0;
    // False for an empty board name.
    virtual bool OnDocOpened(uint32_t id, uint32_t ignored, const WBData* data) = 0;
    virtual bool OnFileAdded(uint32_t id, const GUID& file, uint32_t checkCode, uint16_t appId, const char* link) = 0;
    virtual bool OnFileRemoved(uint32_t id, const GUID& file) = 0;
    virtual bool OnObjectAdded(uint32_t id, int32_t page, const WBGraphicsObj* obj) = 0;
    virtual bool OnObjectRemoved(uint32_t id, int32_t page, const WBGraphicsObj* obj) = 0;
    virtual bool OnObjectModified(uint32_t id, int32_t page, const WBGraphicsObj* obj) = 0;
    virtual bool OnToolChanged(uint32_t id, int32_t zoom, int32_t page) = 0;
    virtual bool OnIndicatorChanged(uint32_t id, int32_t x, int32_t y) = 0;
    virtual bool OnScrollChanged(uint32_t id, int32_t ignored, const WBPoint& point) = 0;
    virtual bool OnAction(uint32_t id, const char* name) = 0;
    virtual bool OnRotateChanged(uint32_t id, int32_t angle) = 0;
    virtual bool OnBkColorChanged(uint32_t id, int32_t index) = 0;

protected:
    // Protected and not virtual, so a holder of the interface cannot delete the object through it;
    // its lifetime stays with the class that implements it.
    ~IXMLDocMsgProcessor() = default;
};

} // namespace multiwhiteboard
