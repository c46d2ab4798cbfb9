#include "framework/FrameModule.h"

#include "framework/FrameGuid.h"

using FRAMEWORKSDK::INonDelegatingUnknown;

HRESULT FrameModuleCreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                   void** out, const ComponentClassEntry* table, uint32_t count)
{
    if (!out)
        return E_POINTER;
    const ComponentClassEntry* row = nullptr;
    for (uint32_t i = 0; table && i < count && !row; ++i)
    {
        if (table[i].pClsid && table[i].pfnCreate && IsEqualGUID(*table[i].pClsid, clsid))
            row = &table[i];
    }
    if (!row)
        return E_FAIL;
    // An aggregated object's interfaces count on the outer object, so the temporary reference
    // below would be the only one of its own: asked for anything but its non-delegating unknown
    // it would be destroyed while the caller receives its pointer.
    if (outer && !IsEqualGUID(iid, IID_IUnknown))
        return E_INVALIDARG;

    // A create function that answers null without a code leaves this value.
    HRESULT hr = E_FAIL;
    INonDelegatingUnknown* object = row->pfnCreate(outer, framework, &hr);
    if (!object)
        return SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
    if (FAILED(hr))
    {
        delete object;
        return hr;
    }
    // The temporary reference keeps the object alive through the query; a failed query leaves
    // the count at 0 again and so destroys it.
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT FrameModuleCanUnloadNow()
{
    return FRAMEWORKSDK::FrameObjectCount.load(std::memory_order_acquire) == 0 ? S_OK : S_FALSE;
}

HRESULT FrameModuleGetVersion(uint32_t* version, uint32_t* second, uint32_t* reserved)
{
    if (version)
        *version = kFrameModuleVersion;
    if (second)
        *second = 1;
    if (reserved)
        *reserved = 0;
    return S_OK;
}

HRESULT FrameModuleAnswerClassTable(const ComponentClassEntry* rows, uint32_t rowCount,
                                    const ComponentClassEntry** table, uint32_t* count)
{
    if (table)
        *table = rows;
    if (count)
        *count = rowCount;
    return S_OK;
}

HRESULT FrameModuleFillFuncTable(FrameModuleFuncTable* table, const FrameModuleFuncTable& entries,
                                 uint32_t expectedSize)
{
    if (!table)
        return E_POINTER;
    if (table->cbSize != expectedSize)
        return E_FAIL;
    table->pfnGetVersion = entries.pfnGetVersion;
    table->pfnGetClassTable = entries.pfnGetClassTable;
    table->pfnCanUnloadNow = entries.pfnCanUnloadNow;
    table->pfnCreateComponent = entries.pfnCreateComponent;
    if (expectedSize >= kFrameWorkTableSize)
    {
        table->pfnInitFrameWork = entries.pfnInitFrameWork;
        table->pfnExitFrameWork = entries.pfnExitFrameWork;
        table->pfnQueryInterface = entries.pfnQueryInterface;
    }
    return S_OK;
}
