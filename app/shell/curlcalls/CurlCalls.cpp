// The forwarding definitions. curl's type-checking macros are off here: they would replace the
// definitions' own names.
#define CURL_DISABLE_TYPECHECK
#include "shell/curlcalls/CurlCalls.h"

#include "shell/TQLogAdaptor.h"

#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <type_traits>

namespace curlcalls {

namespace {

void* Open()
{
    // Local: these definitions are the only way in. Never unloaded, since what a transfer made
    // may outlive it.
    void* handle = dlopen(LibraryFileName(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
    {
        const char* why = dlerror();
        TQLogAdaptor::Log(QStringLiteral("curl: %1 could not be opened: %2")
                              .arg(QLatin1String(LibraryFileName()), QString::fromLocal8Bit(why ? why : "unknown")));
    }
    return handle;
}

void* Symbol(const char* name)
{
    static void* const handle = Open();
    if (!handle)
        return nullptr;
    void* symbol = dlsym(handle, name);
    if (!symbol)
        TQLogAdaptor::Log(QStringLiteral("curl: %1 has no %2").arg(QLatin1String(LibraryFileName()), QLatin1String(name)));
    return symbol;
}

template <typename Result>
Result Unavailable()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return CURLE_FAILED_INIT;
}

// Calls the library's `name` with the type of this file's definition `Declared` of it, looked up
// once per call.
template <auto Declared, typename... Args>
auto Forward(const char* name, Args... args)
{
    using Function = decltype(Declared);
    using Result = decltype(Declared(args...));
    static const auto real = reinterpret_cast<Function>(Symbol(name));
    if (!real)
        return Unavailable<Result>();
    return real(args...);
}

} // namespace

const char* LibraryFileName()
{
    // libcurl's soname has stayed at 4 since 7.16.
    return "libcurl.so.4";
}

} // namespace curlcalls

using curlcalls::Forward;

extern "C" {

CURLcode curl_global_init(long flags)
{
    return Forward<&curl_global_init>("curl_global_init", flags);
}

CURL* curl_easy_init(void)
{
    return Forward<&curl_easy_init>("curl_easy_init");
}

void curl_easy_cleanup(CURL* curl)
{
    Forward<&curl_easy_cleanup>("curl_easy_cleanup", curl);
}

CURLcode curl_easy_perform(CURL* curl)
{
    return Forward<&curl_easy_perform>("curl_easy_perform", curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    using Function = const char* (*)(CURLcode);
    static const auto real = reinterpret_cast<Function>(curlcalls::Symbol("curl_easy_strerror"));
    return real ? real(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* data)
{
    return Forward<&curl_slist_append>("curl_slist_append", list, data);
}

void curl_slist_free_all(curl_slist* list)
{
    Forward<&curl_slist_free_all>("curl_slist_free_all", list);
}

// The value's type follows from the option's number, as curl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    va_list value;
    va_start(value, option);
    using Function = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto real = reinterpret_cast<Function>(curlcalls::Symbol("curl_easy_setopt"));
    CURLcode result = CURLE_FAILED_INIT;
    if (real)
    {
        if (option < CURLOPTTYPE_OBJECTPOINT)
            result = real(curl, option, va_arg(value, long));
        else if (option < CURLOPTTYPE_OFF_T)
            result = real(curl, option, va_arg(value, void*));
        else if (option < CURLOPTTYPE_BLOB)
            result = real(curl, option, va_arg(value, curl_off_t));
        else
            result = real(curl, option, va_arg(value, void*));
    }
    va_end(value);
    return result;
}

// Every CURLINFO answer goes to a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    va_list value;
    va_start(value, info);
    using Function = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto real = reinterpret_cast<Function>(curlcalls::Symbol("curl_easy_getinfo"));
    const CURLcode result = real ? real(curl, info, va_arg(value, void*)) : CURLE_FAILED_INIT;
    va_end(value);
    return result;
}

} // extern "C"
