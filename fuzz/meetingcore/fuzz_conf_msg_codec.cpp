// Arbitrary bytes as the payload of a conference packet: unpacked (plain or zlib, with or
// without its header) and parsed as a command. Whatever unpacks must be terminated and within
// the limit, whatever parses must be a "cmd" element whose values read without harm, and a
// parsed command must pack and unpack to the same text again.
#include "FuzzCheck.h"

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfXmlMsg.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ConfMsgCodec codec;
    if (size > ConfMsgCodec::kMaxPayloadLength + 16)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    const char* text = nullptr;
    uint32_t textLength = 0;
    if (!codec.UnpackMsg(data, length, &text, &textLength))
        return 0;
    FUZZ_CHECK(textLength <= ConfMsgCodec::kMaxTextLength);
    FUZZ_CHECK(text[textLength] == '\0');
    const std::string unpacked(text, textLength);

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* cmd = codec.ParseMsg(data, length, &doc);
    if (!cmd)
        return 0;
    FUZZ_CHECK(std::strcmp(cmd->Name(), "cmd") == 0);
    uint16_t id = 0;
    XmlMsg_GetCmdID(cmd, &id);
    XmlMsg_GetCmdVer(cmd);
    for (tinyxml2::XMLElement* child = cmd->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        int32_t value = 0;
        char small[8];
        wchar_t wide[16];
        GUID guid{};
        XmlMsg_GetValInt(cmd, child->Name(), &value);
        XmlMsg_GetValString(cmd, child->Name(), small, sizeof(small));
        XmlMsg_GetValWString(cmd, child->Name(), wide, 16);
        XmlMsg_GetValGuid(cmd, child->Name(), &guid);
    }

    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    FUZZ_CHECK(codec.PackMsg(unpacked.data(), textLength, &payload, &payloadLength));
    FUZZ_CHECK(codec.UnpackMsg(payload, payloadLength, &text, &textLength));
    FUZZ_CHECK(unpacked == std::string(text, textLength));
    return 0;
}
