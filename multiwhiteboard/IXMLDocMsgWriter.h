// The whiteboard session's outgoing messages. Each write answers true when the message was
// handed to the session (or kept in order behind a full one).
#pragma once

#include "wbase/WTypes.h"

#include <cstdint>

namespace multiwhiteboard {

class IXMLDocMsgWriter
{
public:
    virtual bool WriteLoginReq(uint32_t userId, uint32_t secondId, const GUID& roomId) = 0;
    virtual bool WriteByeReq() = 0;
    virtual bool WriteGetDocReq() = 0;
    virtual bool WriteClearDocReq() = 0;
    // Each text may be null (absent).
    virtual bool WriteInsertNode(uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                                 const char* xml) = 0;
    virtual bool WriteModifyNode(const char* path, const char* xml) = 0;
    virtual bool WriteDeleteNode(const char* path) = 0;
    virtual ~IXMLDocMsgWriter() = default;
};

} // namespace multiwhiteboard
