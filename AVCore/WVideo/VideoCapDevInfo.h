// One camera as the device manager lists it: the id that names its stream and the texts
// that describe it.
#pragma once

#include <cstdint>

struct VideoCapDevInfo
{
    int32_t nDevID = 0;
    void* pPlugin = nullptr;
    wchar_t szIdentifier[256] = {};
    wchar_t szName[256] = {};
    wchar_t szDescription[256] = {};
};
