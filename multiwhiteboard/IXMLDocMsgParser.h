// Received whiteboard messages applied to the boards. Results are informational: the receiver
// does not act on them.
#pragma once

#include <cstdint>

namespace multiwhiteboard {

class IXMLDocMsgParser
{
public:
    virtual bool OnLoginRep(uint16_t result) = 0;
    virtual bool OnBye() = 0;
    virtual bool OnClearDoc() = 0;
    virtual bool ParseDoc(const char* text, uint32_t length) = 0;
    virtual bool InsertWBFileNode(uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                                  const char* xml) = 0;
    virtual bool ModifyNode(const char* path, const char* xml) = 0;
    virtual bool DeleteNode(const char* path) = 0;

protected:
    ~IXMLDocMsgParser() = default;
};

} // namespace multiwhiteboard
