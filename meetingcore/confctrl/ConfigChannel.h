// The conference core's door to the framework's configuration centre: argument checks and log
// lines around the centre's own operations. Every operation answers 0 until Init bound it.
#pragma once

#include "framework/IConfigCenter.h"

#include <cstdint>

class CConfDataContainer;

class ConfigChannel
{
public:
    // Binds to the configuration centre of the container's framework object. 1 on success.
    int Init(CConfDataContainer* container);
    // The same with the framework object itself.
    int InitWithFramework(IUnknown* framework);
    int Clear();
    int Set(const char* key, const char* value);
    int Get(const char* key, char* buffer, uint32_t* length);
    int LocalSet(const char* key, const CONFIG_CONDITION* conditions, int32_t count, const char* value);
    int LocalGet(const char* key, char* buffer, uint32_t* length);
    int SetPropInquiryInterface(IGetClientProperty* inquiry);
    // The framework is going away: every operation answers 0 again.
    void Unbind() { m_center = nullptr; }

private:
    // The centre lives as long as the framework; the channel holds no reference of its own.
    IConfigCenter* m_center = nullptr;
};
