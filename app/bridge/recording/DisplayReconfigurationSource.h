// Where the recorder hears of display reconfiguration. The bridge links no user-interface
// library, so the application fills this from its display-change source: one call for the
// begin and one for the end of every change, on the main thread.
#pragma once

#include <QtGlobal>

#include <functional>

class IDisplayReconfigurationSource
{
public:
    using Callback = std::function<void()>;
    virtual ~IDisplayReconfigurationSource() = default;
    // The id is never 0.
    virtual quint64 AddReconfigurationCallback(Callback callback) = 0;
    virtual void RemoveReconfigurationCallback(quint64 id) = 0;
};
