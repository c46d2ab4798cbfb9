// Message types of the whiteboard session. Every message body starts with its u16 type;
// multi-byte fields are little-endian.
#pragma once

#include <cstdint>

namespace multiwhiteboard {

enum XMLDocMsgType : uint16_t
{
    WBMSG_LOGIN_REQ = 0x1500,
    WBMSG_BYE = 0x1501,
    WBMSG_GETDOC_REQ = 0x1503,
    WBMSG_CLEARDOC = 0x1504,
    WBMSG_INSERT_NODE = 0x1505,
    WBMSG_MODIFY_NODE = 0x1506,
    WBMSG_DELETE_NODE = 0x1507,
    WBMSG_LOGIN_REP = 0x1510,
    WBMSG_DOC_FRAGMENT = 0x1513,
};

// The largest body the writer builds (its send buffer).
inline constexpr uint32_t kWBMaxBodyLength = 65000;
inline constexpr uint32_t kWBLoginBodyLength = 28;

} // namespace multiwhiteboard
