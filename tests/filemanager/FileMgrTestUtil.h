// Shared pieces of the file-list command tests: sample values and the text of a payload.
#pragma once

#include "confproto/FakeSessionManager.h"

#include "confproto/ConfMsgCodec.h"
#include "confproto/WFileListItem.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace filemgrtest {

inline const GUID kFile = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
inline const GUID kFolder = {0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};
// Macros rather than constants, so they can be joined to the literals of expected commands. They
// must be kept equal to kFile and kFolder by hand.
#define FILE_GUID_TEXT "{0123abcd-4567-89ef-fedc-ba9876543210}"
#define FOLDER_GUID_TEXT "{11112222-3333-4444-5555-666677778888}"

// A payload that cannot be unpacked gives a marker text, which makes a comparison fail readably.
// The text is copied while the codec still lives.
inline std::string Text(const std::vector<uint8_t>& payload)
{
    ConfMsgCodec codec;
    const char* text = nullptr;
    uint32_t length = 0;
    if (!codec.UnpackMsg(payload.data(), static_cast<uint32_t>(payload.size()), &text, &length))
        return "<undecodable>";
    return std::string(text, length);
}

inline std::vector<uint8_t> Payload(const std::string& text)
{
    ConfMsgCodec codec;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    if (!codec.PackMsg(text.data(), static_cast<uint32_t>(text.size()), &payload, &length))
        return {};
    return std::vector<uint8_t>(payload, payload + length);
}

// Writes at most N - 1 elements, so the field must be zeroed beforehand for a longer text to end
// in a terminator.
template <size_t N>
void Copy(wchar_t (&field)[N], const wchar_t* text)
{
    std::wcsncpy(field, text, N - 1);
}

} // namespace filemgrtest
