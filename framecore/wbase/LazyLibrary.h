// A shared library opened at the first call that needs it, by whichever thread comes first, and
// held to the process's end; and the forwarding of a program's own definition of a library call
// to the library's. For libraries whose loading, with everything they depend on, would otherwise
// hold up every start of a program that may never call them.
//
// The library is opened local, so that the forwarding definitions are the only way in, and
// never unloaded: what it made may outlive every caller, and other code of the process that
// opens and closes it on its own (a plugin of another library) must neither take it away under
// us nor leave behind what it allocated, as a close that unloads it would.
#pragma once

#include <mutex>
#include <string>
#include <type_traits>

namespace WBASELIB {

class LazyLibrary
{
public:
    // Hears, once each, that the library could not be opened (with the loader's reason) and
    // which names it lacks.
    using Log = void (*)(const std::string& text);

    // `failureCode` is what a forwarded call that answers a status answers when the library or
    // the call is missing: the library's own code for "not available".
    LazyLibrary(std::string fileName, long failureCode, Log log);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    const std::string& FileName() const { return m_fileName; }
    long FailureCode() const { return m_failureCode; }

    // Opens the library now rather than at its first call; false when it cannot be opened. One
    // attempt only: a library that failed once stays missing.
    bool Open();

    // The library's own definition of `name`; null when the library cannot be opened or lacks it.
    void* Symbol(const char* name);

private:
    const std::string m_fileName;
    const long m_failureCode;
    const Log m_log;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

// What a call answers without its library: nothing, null, or the library's failure code.
template <typename Result>
Result Unavailable(long failureCode)
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return static_cast<Result>(failureCode);
}

// Calls the library's `name` with the type of the program's definition `Declared` of it, which
// the library's own header declares; the definition is looked up once per call.
template <auto Declared, typename... Args>
auto Forward(LazyLibrary& library, const char* name, Args... args)
{
    using Function = decltype(Declared);
    // From a call expression: attributes on the declaration stay out of the type.
    using Result = decltype(Declared(args...));
    static const auto real = reinterpret_cast<Function>(library.Symbol(name));
    if (!real)
        return Unavailable<Result>(library.FailureCode());
    return real(args...);
}

} // namespace WBASELIB
