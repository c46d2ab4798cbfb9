#include "wnetwork/wnetdefine.h"

#include "wnetwork/globalconfig.h"
#include "wnetwork/wnetlog.h"

#include <cerrno>
#include <cstdint>

bool WNET_Notify(uint32_t sockId, uint32_t eventType, const WBASE_NOTIFY* notify)
{
    if (!notify)
        return false;
    errno = 0;
    // A mode-5 target is called with (message id, event code, socket id); a mode-6 message
    // carries the same two values.
    if (WBASELIB::DeliverNotify(*notify, reinterpret_cast<void*>(static_cast<uintptr_t>(eventType)),
                                sockId))
        return true;
    const int error = errno;
    WNET_LOG("WNET_Notify:Failed to notify event,eventtype = %d,sock = %d,error = %d.\n",
             static_cast<int>(eventType), static_cast<int>(sockId), error);
    return false;
}

WNET_EVENT* WNET_AllocEvent()
{
    WNET_NETWORK::WNET_EVENT2* event = WNET_NETWORK::CGlobalConfig::AllocEvent();
    return event ? &event->ev : nullptr;
}

uint32_t WNET_FreeEvent(uint32_t /*reserved*/, WNET_EVENT* event)
{
    if (event)
        WNET_NETWORK::CGlobalConfig::FreeEvent(WNET_NETWORK::ToEvent2(event));
    return 0;
}
