// How a module publishes its component classes and how a host reaches it: the class table, the
// module function table, and the shared bodies of the module entry points.
#pragma once

#include "framework/FrameUnknown.h"

#include <cstddef>
#include <cstdint>

// Builds one object of a class. Returns null, creating nothing, when hr is null. The object's
// constructor writes S_OK or a failure to *hr; on failure the object is destroyed and null is
// returned. A returned object has count 0.
using FrameCreateProc = FRAMEWORKSDK::INonDelegatingUnknown* (*)(IUnknown* outer, IUnknown* framework,
                                                                  HRESULT* hr);

// One row of a module's class table (a static array with its row count beside it).
struct ComponentClassEntry
{
    const char* szClassName;
    const CLSID* pClsid;     // a row without an id is ignored
    const GUID* pCategory;   // null: the all-zero category
    FrameCreateProc pfnCreate; // a row without one cannot be created
};

// Filled by a module for its host, which zeroes it and sets cbSize first.
struct FrameModuleFuncTable
{
    uint32_t cbSize;
    // Writes the version, 1 and 0, each only where a pointer is given.
    HRESULT (*pfnGetVersion)(uint32_t* version, uint32_t* second, uint32_t* reserved);
    // The class table and its row count, each only where a pointer is given. Hosts pass 0 last.
    HRESULT (*pfnGetClassTable)(const ComponentClassEntry** table, uint32_t* count, uint32_t reserved);
    // S_OK when no component object of any module is alive, else S_FALSE.
    HRESULT (*pfnCanUnloadNow)();
    HRESULT (*pfnCreateComponent)(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                  void** out);
    // The framework module's own entries; absent from a component module's table.
    HRESULT (*pfnInitFrameWork)(bool runServer, const wchar_t* componentPath, const wchar_t* logFolder);
    HRESULT (*pfnExitFrameWork)();
    HRESULT (*pfnQueryInterface)(REFIID iid, void** out);
};

// cbSize of a component module's table and of the framework module's; a module refuses any other.
inline constexpr uint32_t kFrameModuleTableSize = offsetof(FrameModuleFuncTable, pfnInitFrameWork);
inline constexpr uint32_t kFrameWorkTableSize = sizeof(FrameModuleFuncTable);
static_assert(kFrameModuleTableSize == 40 && kFrameWorkTableSize == 64);

// The only module version a host accepts.
inline constexpr uint32_t kFrameModuleVersion = 0x01000001;

// The shared body of every module's pfnCreateComponent: creates the first row of the table that
// has clsid and a create function, and asks the new object for iid. E_POINTER for a null out;
// E_FAIL for a class the table does not hold; E_OUTOFMEMORY when a create function reports
// success without an object; E_INVALIDARG when an outer object is given and iid is not
// IID_IUnknown (an aggregated object is reached through its non-delegating unknown); the
// query's result otherwise. A failed query destroys the object.
HRESULT FrameModuleCreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                   void** out, const ComponentClassEntry* table, uint32_t count);

// S_OK when FrameObjectCount is 0, else S_FALSE.
HRESULT FrameModuleCanUnloadNow();

// The pfnGetVersion of every module: kFrameModuleVersion, 1 and 0.
HRESULT FrameModuleGetVersion(uint32_t* version, uint32_t* second, uint32_t* reserved);

// The body of a module's pfnGetClassTable.
HRESULT FrameModuleAnswerClassTable(const ComponentClassEntry* rows, uint32_t rowCount,
                                    const ComponentClassEntry** table, uint32_t* count);

// The body of a module's table getter: E_POINTER for a null table, E_FAIL (filling nothing)
// unless cbSize is expectedSize, else copies the entries that a table of that size holds.
HRESULT FrameModuleFillFuncTable(FrameModuleFuncTable* table, const FrameModuleFuncTable& entries,
                                 uint32_t expectedSize = kFrameModuleTableSize);
