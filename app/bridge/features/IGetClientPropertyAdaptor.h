// The configuration centre's question to the application: the value of a client property, from
// the device description of the installed feature services. The centre asks on whichever thread
// evaluates a local feature rule, so an answer shares nothing between callers.
//
// The centre keeps the object once it was handed over and never frees it, so it is held by the
// notify keeper until the process ends; it holds no UI object, so emptying its UI reference does
// nothing.
#pragma once

#include "bridge/states/NotifyKeeper.h"

#include "framework/IConfigCenter.h"

class IGetClientPropertyAdaptor final : public IGetClientProperty, public BridgeNotify
{
public:
    // The property's text (empty when the description lacks it or no services are installed),
    // cut at a character boundary to the capacity less one byte and ended with a zero; the
    // length copied is stored in `length`. True but for a null argument.
    bool GetPropertyValue(const char* name, char* buffer, uint32_t* length) override;

    void clearUICallback() override {}
};
