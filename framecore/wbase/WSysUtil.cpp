/*
 * Wraps POSIX calls, the resolver and iconv in plain functions that report failure through their
 * return value and write results into the caller's buffers or return strings. The character-set
 * conversions share one path: ConvertFamily measures the zero-terminated input and IconvConvert
 * does a single pass over it, while the whole-string forms size a buffer first and trim it
 * afterwards. GetDocumentsPath builds on HomeFolder and FrameCreateDirectory. The one thing kept
 * between calls is its per-thread path buffer, so the functions need no set-up and no order of
 * calls.
 */
#include "wbase/WSysUtil.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace WBASELIB {

void IPToString(uint32_t addr, char* buffer)
{
    if (!buffer)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(&addr);
    std::snprintf(buffer, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

std::string IPToString(uint32_t addr)
{
    char text[kIPTextSize];
    IPToString(addr, text);
    return text;
}

int GetHostIP(const char* host, char* buffer, size_t size)
{
    if (!host || !buffer || size < kIPTextSize)
        return 0;
    // inet_addr's all-ones answer doubles as its error value, so "255.255.255.255" is looked
    // up as a name. The answer is the address written afresh, not the caller's text: inet_addr
    // takes forms (trailing blanks, short forms) of any length.
    const uint32_t address = inet_addr(host);
    if (address != INADDR_NONE)
    {
        IPToString(address, buffer);
        return 1;
    }
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Only the
    // first address of the answer is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return 0;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    IPToString(sin->sin_addr.s_addr, buffer);
    freeaddrinfo(result);
    return 1;
}

bool SetSocketNonBlock(int fd, bool nonBlocking)
{
    if (fd == -1)
        return false;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        flags = 0;
    // The other status flags are carried over, since F_SETFL replaces the whole set.
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool GetLocalIPList(std::string* list, unsigned* count, bool includeLoopback)
{
    if (!list || !count || *count == 0)
        return false;
    ifaddrs* addrs = nullptr;
    if (getifaddrs(&addrs) != 0)
        return false;
    unsigned written = 0;
    // Stops at the caller's capacity; further addresses are dropped and the call still succeeds.
    for (ifaddrs* it = addrs; it && written < *count; it = it->ifa_next)
    {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        char text[16];
        IPToString(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr, text);
        if ((!includeLoopback && std::strcmp(text, "127.0.0.1") == 0) ||
            std::strcmp(text, "255.255.255.255") == 0)
            continue;
        list[written++] = text;
    }
    freeifaddrs(addrs);
    *count = written;
    return true;
}

namespace {

// 32 hex digits, 4 dashes and 2 braces, without the terminator. A buffer therefore needs at least
// 39 elements, which is why a size of 38 is refused.
constexpr int kGuidTextLength = 38;

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[at]; false on anything else. Stricter than a scan
// pattern, which would take a sign, a "0x" or blanks inside a field, or fewer digits with
// trailing characters after the closing brace.
bool ReadHex(const wchar_t* text, int at, int digits, uint32_t* value)
{
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
    {
        const int d = HexDigit(text[at + i]);
        if (d < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
        // Eight digits fill the 32 bits exactly, so callers must not ask for more.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

} // namespace

int GUIDToString(const GUID* guid, char* buffer, int size)
{
    if (!guid || !buffer || size <= kGuidTextLength)
        return 0;
    const uint8_t* d = guid->Data4;
    return std::snprintf(buffer, static_cast<size_t>(size),
                         "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid->Data1,
                         guid->Data2, guid->Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

int GUIDToWString(const GUID* guid, wchar_t* buffer, int size)
{
    char text[kGuidTextLength + 1];
    // A null guid is caught by GUIDToString, which then answers 0.
    if (!buffer || size <= kGuidTextLength || GUIDToString(guid, text, sizeof(text)) == 0)
        return 0;
    // The bound is inclusive so that the terminator is copied too. The text is pure ASCII, so
    // widening each byte gives the right character.
    for (int i = 0; i <= kGuidTextLength; ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
    return kGuidTextLength;
}

HRESULT WStringToGUID(wchar_t* text, GUID* out)
{
    if (!text || !out)
        return E_INVALIDARG;
    // The exact length is settled first, so the fixed indexes used below, up to 37, stay inside
    // the text.
    if (std::wcslen(text) != kGuidTextLength)
        return 1;
    WStrLower(text);
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": braces and dashes at fixed places.
    if (text[0] != L'{' || text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-' ||
        text[37] != L'}')
        return 1;
    GUID parsed{};
    uint32_t d2 = 0, d3 = 0;
    if (!ReadHex(text, 1, 8, &parsed.Data1) || !ReadHex(text, 10, 4, &d2) || !ReadHex(text, 15, 4, &d3))
        return 1;
    parsed.Data2 = static_cast<uint16_t>(d2);
    parsed.Data3 = static_cast<uint16_t>(d3);
    // Where the two digits of each Data4 byte start. The step from 22 to 25 skips the dash at 24.
    static constexpr int kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
    {
        uint32_t byte = 0;
        if (!ReadHex(text, kByteAt[i], 2, &byte))
            return 1;
        parsed.Data4[i] = static_cast<uint8_t>(byte);
    }
    // Nothing is written unless the whole text is a GUID: callers keep what they had.
    *out = parsed;
    return 0;
}

size_t IconvConvert(const char* from, const char* to, const void* input, size_t inputBytes,
                    void* output, size_t outputBytes)
{
    if (!from || !to || !input || !output)
        return 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 0;
    // The zero fill is what terminates a result shorter than the output. It happens before the
    // input is read, so the two buffers must not overlap.
    std::memset(output, 0, outputBytes);
    char* in = const_cast<char*>(static_cast<const char*>(input));
    char* out = static_cast<char*>(output);
    size_t inLeft = inputBytes;
    size_t outLeft = outputBytes;
    // iconv moves the pointers and lowers the remaining counts as it goes; the size of the result
    // is later derived from outLeft.
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    // Flush any shift state; stateless encodings write nothing here.
    const size_t flushRc = rc == static_cast<size_t>(-1) ? rc : iconv(cd, nullptr, nullptr, &out, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || flushRc == static_cast<size_t>(-1))
    {
        std::perror("iconv failed");
        errno = 0;
        return 0;
    }
    return outputBytes - outLeft;
}

char* StrUpper(char* text)
{
    if (!text)
        return nullptr;
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 0x7F would be where char is signed.
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

char* StrLower(char* text)
{
    if (!text)
        return nullptr;
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

wchar_t* WStrLower(wchar_t* text)
{
    if (!text)
        return nullptr;
    // Only plain ASCII texts shorter than 256 characters are folded; anything else stays.
    const size_t length = std::wcslen(text);
    if (length >= 256)
        return text;
    // The whole text is checked before a character is changed, so a text with one non-ASCII
    // character is left untouched, not half folded.
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 0 || text[i] > 0x7F)
            return text;
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= L'A' && text[i] <= L'Z')
            text[i] = text[i] - L'A' + L'a';
    return text;
}

size_t Unicode16Length(const uint16_t* text)
{
    if (!text)
        return 0;
    // Counts 16-bit units, not characters: a surrogate pair counts as two.
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

namespace {
// The shared shape of the conversion family: measure, special-case the empty input,
// convert, scale the byte count to output elements.
template <typename In, typename Out>
size_t ConvertFamily(const char* from, const char* to, const In* in, Out* out, unsigned outElems)
{
    if (!in || !out)
        return 0;
    size_t inElems = 0;
    while (in[inElems])
        ++inElems;
    // Handled apart because converting no bytes would yield 0, which callers read as failure.
    if (inElems == 0)
    {
        if (outElems > 0)
            out[0] = 0;
        return 1;
    }
    // Sizes go in as bytes and come back as elements: "ab" to UTF-16LE reads 2 bytes, writes 4 and
    // answers 2. A failure stays 0 after the division.
    return IconvConvert(from, to, in, inElems * sizeof(In), out,
                        static_cast<size_t>(outElems) * sizeof(Out)) /
           sizeof(Out);
}
} // namespace

size_t WCharToAscii(const wchar_t* in, char* out, unsigned bytes)
{
    return ConvertFamily("UTF-32LE", "ASCII", in, out, bytes);
}

size_t WCharToUTF8(const wchar_t* in, char* out, unsigned bytes)
{
    return ConvertFamily("UTF-32LE", "UTF-8", in, out, bytes);
}

size_t UTF8ToWChar(const char* in, wchar_t* out, unsigned chars)
{
    return ConvertFamily("UTF-8", "UTF-32LE", in, out, chars);
}

size_t GB2312ToWChar(const char* in, wchar_t* out, unsigned chars)
{
    return ConvertFamily("GB2312", "UTF-32LE", in, out, chars);
}

size_t UTF8ToGB2312(const char* in, char* out, unsigned bytes)
{
    return ConvertFamily("UTF-8", "GB2312", in, out, bytes);
}

size_t AsciiToUTF8(const char* in, char* out, unsigned bytes)
{
    return ConvertFamily("ASCII", "UTF-8", in, out, bytes);
}

size_t AsciiToUnicode16(const char* in, uint16_t* out, unsigned units)
{
    return ConvertFamily("ASCII", "UTF-16LE", in, out, units);
}

std::string WideToUtf8(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    // A character takes at most 4 bytes in UTF-8, and one more is kept for the terminator: 3
    // characters get 13 bytes.
    std::string out(std::wcslen(text) * 4 + 1, '\0');
    if (WCharToUTF8(text, out.data(), static_cast<unsigned>(out.size())) == 0)
        return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::wstring Utf8ToWide(const char* text)
{
    if (!text || !*text)
        return {};
    // Each wide character comes from at least one UTF-8 byte, so the byte count is enough room,
    // plus one for the terminator.
    std::wstring out(std::strlen(text) + 1, L'\0');
    if (UTF8ToWChar(text, out.data(), static_cast<unsigned>(out.size())) == 0)
        return {};
    out.resize(std::wcslen(out.c_str()));
    return out;
}

} // namespace WBASELIB

namespace {
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // Holds the strings that pw points to, so the folder is copied into the returned string before
    // this buffer goes away.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    // No shared folder stands in: files of this user do not belong where every user writes.
    return {};
}
} // namespace

const char* GetDocumentsPath()
{
    // One buffer per thread, so a caller never sees another thread rewrite the text it reads;
    // a plain array, so it still holds when static objects call here while the program exits,
    // after the thread's objects with destructors are gone.
    thread_local char path[4096];
    const std::string home = HomeFolder();
    const std::string documents = home.empty() ? std::string() : home + "/Documents/";
    // A path of exactly 4096 characters is refused as well, because the terminator needs the last
    // place.
    if (documents.empty() || documents.size() >= sizeof path)
    {
        path[0] = '\0';
        return path;
    }
    std::memcpy(path, documents.c_str(), documents.size() + 1);
    FrameCreateDirectory(path);
    return path;
}

FILE* FrameOpenPrivateFile(const char* path)
{
    if (!path || !*path)
        return nullptr;
    // The 0600 mode applies only when the file is created; an existing file keeps its permissions.
    // O_CLOEXEC keeps the descriptor from programs started by exec.
    const int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "a+");
    // Without a stream nothing else owns the descriptor, so it is closed here; otherwise fclose on
    // the stream closes it.
    if (!file)
        close(fd);
    return file;
}

bool FrameCreateDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // Trailing slashes go first, or the search for the parent below would find the same folder
    // again. A lone "/" is kept.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (mkdir(p.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    // Only ENOENT points to a missing parent; creating parents would not help with other errors.
    if (errno != ENOENT)
        return false;
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    // With only "/a" present, "/a/b/c" fails first, this call makes "/a/b", and the mkdir below
    // then succeeds. The path gets shorter at each level, so the recursion ends.
    if (!FrameCreateDirectory(p.substr(0, slash).c_str()))
        return false;
    return mkdir(p.c_str(), 0777) == 0 || errno == EEXIST;
}

bool FrameDeleteDirectory(const char* path)
{
    if (!path || !*path)
        return true;
    std::string folder(path);
    if (folder.back() != '/')
        folder += '/';
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const std::string child = folder + entry->d_name;
            struct stat st;
            // lstat: a link to a folder is removed as a link, never followed.
            if (lstat(child.c_str(), &st) != 0)
                continue;
            // Failures below are not reported one by one: whatever stays behind makes the final
            // rmdir fail, and that decides the result.
            if (S_ISDIR(st.st_mode))
                FrameDeleteDirectory(child.c_str());
            else
                std::remove(child.c_str());
        }
        closedir(dir);
    }
    // A folder that does not exist also ends here and gives false, unlike an empty path.
    return rmdir(folder.c_str()) == 0;
}
