// The desktop-share viewer's writer of client messages: the protocol 3.x writer as it stands.
// Pointer positions are clamped to the frame buffer before they are sent.
#pragma once

#include "WVncMP/rfb/messages/CMsgWriterV3.h"

namespace vncview {

class CVNCClientMsgWriter : public rfb::CMsgWriterV3
{
public:
    using rfb::CMsgWriterV3::CMsgWriterV3;
};

} // namespace vncview
