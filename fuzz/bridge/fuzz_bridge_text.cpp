// The bridge's readers of core text, which carries what servers sent: the input is read as
// UTF-8 bytes, as wide characters and as a GUID text. Whatever a reader accepts must read back
// unchanged; what it refuses must leave its target alone.
#include "FuzzCheck.h"

#include "bridge/converters/GuidConverters.h"
#include "bridge/converters/TextConverters.h"
#include "bridge/objects/ValueObject.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void CheckUtf8(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    QString text = QStringLiteral("kept");
    FUZZ_CHECK(CPPTOOC_String(bytes, &text));
    if (text == QStringLiteral("kept"))
        return;
    std::string back;
    FUZZ_CHECK(OCTOCPP_String(text, &back));
    FUZZ_CHECK(back == bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
}

void CheckWide(const uint8_t* data, size_t size)
{
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), data, wide.size() * sizeof(wchar_t));
    QString text = QStringLiteral("kept");
    if (!CPPTOOC_WString(wide, &text))
    {
        FUZZ_CHECK(text == QStringLiteral("kept"));
        return;
    }
    const QList<uint> characters = text.toUcs4();
    FUZZ_CHECK(static_cast<size_t>(characters.size()) == wide.size());
    FUZZ_CHECK(std::equal(characters.begin(), characters.end(), wide.begin(),
                          [](uint a, wchar_t b) { return a == static_cast<uint>(b); }));
}

void CheckGuid(const uint8_t* data, size_t size)
{
    const GUID unchanged{0xAAAAAAAA, 0xBBBB, 0xCCCC, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID guid = unchanged;
    if (!OCTOCPP_Guid(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &guid))
    {
        FUZZ_CHECK(guid == unchanged);
        return;
    }
    QString text = NewText();
    FUZZ_CHECK(CPPTOOC_Guid(guid, &text));
    GUID back = unchanged;
    FUZZ_CHECK(OCTOCPP_Guid(text, &back) && back == guid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckUtf8(data, size);
    CheckWide(data, size);
    CheckGuid(data, size);
    return 0;
}
