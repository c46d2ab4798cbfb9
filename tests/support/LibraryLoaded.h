// Whether a shared library is in the process, asked without loading it: the tests of libraries
// opened at their first call check with it that nothing opened them earlier.
#pragma once

#include <dlfcn.h>

namespace kes_test {

inline bool LibraryLoaded(const char* file)
{
    void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace kes_test
