// Small system helpers: IPv4 text, host lookup, local addresses, GUID text, character sets,
// case folding, the documents folder and folder trees.
#pragma once

#include "wbase/WTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace WBASELIB {

// Addresses are u32 in network byte order as they lie in memory.
inline constexpr size_t kIPTextSize = 16; // a dotted IPv4 address and its terminator
void IPToString(uint32_t addr, char* buffer /* >= kIPTextSize bytes */);
std::string IPToString(uint32_t addr);
// Writes the dotted address of a dotted text, else of the resolved name (getaddrinfo). 1 on
// success, 0 on failure or when size is below kIPTextSize.
int GetHostIP(const char* host, char* buffer, size_t size);
bool SetSocketNonBlock(int fd, bool nonBlocking);
// count: capacity of list on entry, addresses written on return. IPv4 only.
bool GetLocalIPList(std::string* list, unsigned* count, bool includeLoopback);

// "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}"; 38, or 0 when size <= 38.
int GUIDToString(const GUID* guid, char* buffer, int size);
int GUIDToWString(const GUID* guid, wchar_t* buffer, int size);
// E_INVALIDARG for null, 0 for the braced form, 1 for any other text (wrong length or not a
// GUID), which leaves *out as it was. Lower-cases a 38-character text in place.
HRESULT WStringToGUID(wchar_t* text, GUID* out);

// One iconv pass; bytes written, 0 on failure (invalid input, unmappable, no room).
size_t IconvConvert(const char* from, const char* to, const void* input, size_t inputBytes,
                    void* output, size_t outputBytes);

char* StrUpper(char* text);
char* StrLower(char* text);
wchar_t* WStrLower(wchar_t* text);
size_t Unicode16Length(const uint16_t* text);

// Conversion family: an empty input writes one zero element and answers 1; failure answers 0.
// Outputs are zero-filled first; a result that fills the output exactly is not terminated.
size_t WCharToAscii(const wchar_t* in, char* out, unsigned bytes);
size_t WCharToUTF8(const wchar_t* in, char* out, unsigned bytes);
size_t UTF8ToWChar(const char* in, wchar_t* out, unsigned chars);
size_t GB2312ToWChar(const char* in, wchar_t* out, unsigned chars);
size_t UTF8ToGB2312(const char* in, char* out, unsigned bytes);
size_t AsciiToUTF8(const char* in, char* out, unsigned bytes);
size_t AsciiToUnicode16(const char* in, uint16_t* out, unsigned units); // UTF-16LE, no BOM

// Whole-string forms for paths and names: empty for null, empty input or a failed conversion.
std::string WideToUtf8(const wchar_t* text);
std::wstring Utf8ToWide(const char* text);

} // namespace WBASELIB

// The user's documents folder ("<home>/Documents/", made when missing), or "" when the user
// has no home folder.
const char* GetDocumentsPath();
// Opens path for appending and reading, creating it readable and writable by the user alone.
FILE* FrameOpenPrivateFile(const char* path);
// True when the folder exists afterwards; missing parents are created; "\\" counts as "/".
bool FrameCreateDirectory(const char* path);
// True when the folder itself was removed; everything below it goes first. "" and null: true.
bool FrameDeleteDirectory(const char* path);
