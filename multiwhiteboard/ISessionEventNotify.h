// The whiteboard session's outcome as the core container hears it (on the worker thread).
#pragma once

namespace multiwhiteboard {

class ISessionEventNotify
{
public:
    virtual void OnSessionCreated() = 0;
    virtual void OnSessionCreateFailed() = 0;
    virtual void OnSessionClosed() = 0;

protected:
    ~ISessionEventNotify() = default;
};

} // namespace multiwhiteboard
