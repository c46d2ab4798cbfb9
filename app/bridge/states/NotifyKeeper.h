// The process-wide keeper of retired notify objects. A state, an action, the entrance request or
// the update checker may still hold a notify object after the adaptor that made it is gone (a
// window binds its new adaptor before the old one is released, and a running action keeps the
// notify it was given). So an adaptor never frees its notify: it empties the notify's reference
// to the UI object and hands it here, where it stays until the process ends and answers every
// late call by doing nothing.
#pragma once

#include <memory>

// What every notify object of the bridge is besides its core callback interface.
class BridgeNotify
{
public:
    virtual ~BridgeNotify() = default;
    // Empties the reference to the UI object: every later call does nothing.
    virtual void clearUICallback() = 0;
};

// Empties the notify's UI reference and keeps it until the process ends. A null notify is
// ignored.
void RetireNotify(std::unique_ptr<BridgeNotify> notify);
// How many notify objects have been retired (for tests).
size_t RetiredNotifyCount();
