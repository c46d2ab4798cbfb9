// The message record of the whiteboard's worker thread, and the interface of whoever handles
// one. Records are copied in and out of the queue; the payload's owner is named by the
// message's producer.
#pragma once

#include <cstdint>

namespace multiwhiteboard {

struct HandlerMsg
{
    int32_t id = 0;
    uint32_t wparam = 0;
    uint32_t lparam = 0;
    void* payload = nullptr;
};

class MsgHandler
{
public:
    virtual bool HandleMsg(HandlerMsg* msg) = 0;

protected:
    ~MsgHandler() = default;
};

} // namespace multiwhiteboard
