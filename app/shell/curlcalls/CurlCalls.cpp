// The forwarding definitions. curl's type-checking macros are off here: they would replace the
// definitions' own names.
#define CURL_DISABLE_TYPECHECK
#include "shell/curlcalls/CurlCalls.h"

#include "shell/TQLogAdaptor.h"
#include "wbase/LazyLibrary.h"

// curl's easy.h declares the two variadic calls with an enumeration as the last named parameter,
// which va_start must not be given: an argument of that type is promoted when passed. They are
// defined below with the promoted type, the same call at the machine's level, so that header's
// declarations (of the easy calls alone, all defined below) are kept out of this file.
#define CURLINC_EASY_H
#include <curl/curl.h>

#include <cstdarg>
#include <string>
#include <utility>

namespace curlcalls {

namespace {

// What an argument of the type becomes when passed to a variadic function.
template <typename T>
using Promoted = decltype(+std::declval<T>());

void LogMissing(const std::string& text)
{
    TQLogAdaptor::Log(QStringLiteral("curl: %1").arg(QString::fromStdString(text)));
}

// A call without the library fails as curl's own fail before curl_global_init.
WBASELIB::LazyLibrary& Curl()
{
    // libcurl's soname has stayed at 4 since 7.16.
    static WBASELIB::LazyLibrary library("libcurl.so.4", CURLE_FAILED_INIT, &LogMissing);
    return library;
}

} // namespace

const char* LibraryFileName()
{
    return Curl().FileName().c_str();
}

} // namespace curlcalls

using curlcalls::Curl;
using curlcalls::Promoted;
using WBASELIB::Forward;

extern "C" {

CURLcode curl_global_init(long flags)
{
    return Forward<&curl_global_init>(Curl(), "curl_global_init", flags);
}

CURL* curl_easy_init(void)
{
    return Forward<&curl_easy_init>(Curl(), "curl_easy_init");
}

void curl_easy_cleanup(CURL* curl)
{
    Forward<&curl_easy_cleanup>(Curl(), "curl_easy_cleanup", curl);
}

CURLcode curl_easy_perform(CURL* curl)
{
    return Forward<&curl_easy_perform>(Curl(), "curl_easy_perform", curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    using Function = const char* (*)(CURLcode);
    static const auto real = reinterpret_cast<Function>(Curl().Symbol("curl_easy_strerror"));
    return real ? real(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* data)
{
    return Forward<&curl_slist_append>(Curl(), "curl_slist_append", list, data);
}

void curl_slist_free_all(curl_slist* list)
{
    Forward<&curl_slist_free_all>(Curl(), "curl_slist_free_all", list);
}

// The value's type follows from the option's number, as curl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, Promoted<CURLoption> option, ...)
{
    va_list value;
    va_start(value, option);
    using Function = CURLcode (*)(CURL*, Promoted<CURLoption>, ...);
    static const auto real = reinterpret_cast<Function>(Curl().Symbol("curl_easy_setopt"));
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
CURLcode curl_easy_getinfo(CURL* curl, Promoted<CURLINFO> info, ...)
{
    va_list value;
    va_start(value, info);
    using Function = CURLcode (*)(CURL*, Promoted<CURLINFO>, ...);
    static const auto real = reinterpret_cast<Function>(Curl().Symbol("curl_easy_getinfo"));
    const CURLcode result = real ? real(curl, info, va_arg(value, void*)) : CURLE_FAILED_INIT;
    va_end(value);
    return result;
}

} // extern "C"
