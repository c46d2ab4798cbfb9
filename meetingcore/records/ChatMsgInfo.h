// One chat message as the room carries it, with its optional font.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The font record has the layout of a Windows LOGFONT; only some fields travel (Height, Width,
// Weight, Italic, Underline, StrikeOut, CharSet, Name).
struct ChatFont
{
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {}; // NUL-terminated
};

// The real sender or addressee behind a relaying account.
struct ChatProxyUser
{
    int32_t user_type = 0;
    uint32_t user_id = 0;
    std::string display_name;
};

struct ChatMsgInfo
{
    uint32_t msg_number = 0;
    std::string msg;
    uint32_t color = 0;
    // Held by value so that copies of a message never share (or free twice) one font.
    std::optional<ChatFont> font;
    bool need_check = false;
    uint32_t src_user_id = 0;
    ChatProxyUser src_real_user;
    uint32_t dst_user_id = 0; // 0 addresses everyone
    ChatProxyUser dst_real_user;
};
