/*
 * Opens a shared library on first demand and looks up its symbols; Symbol calls Open itself, so
 * callers need no prior step.
 */
#include "wbase/LazyLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace WBASELIB {

LazyLibrary::LazyLibrary(std::string fileName, long failureCode, Log log)
    : m_fileName(std::move(fileName)), m_failureCode(failureCode), m_log(log)
{
}

bool LazyLibrary::Open()
{
    // Concurrent callers wait here for the first attempt, so m_handle is settled when read below.
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle && m_log)
        {
            const char* why = dlerror();
            m_log(m_fileName + " could not be opened: " + (why ? why : "unknown"));
        }
    });
    return m_handle != nullptr;
}

void* LazyLibrary::Symbol(const char* name)
{
    if (!Open())
        return nullptr;
    void* symbol = dlsym(m_handle, name);
    if (!symbol && m_log)
        m_log(m_fileName + " has no " + name);
    return symbol;
}

} // namespace WBASELIB
