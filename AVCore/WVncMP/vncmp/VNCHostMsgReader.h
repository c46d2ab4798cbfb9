// The desktop-share host's reader of client messages: the protocol 3.x reader as it stands
// (ClientInit, then types 0, 2, 3, 4, 5 and 6; any other is "unknown message type").
#pragma once

#include "WVncMP/rfb/messages/SMsgReaderV3.h"

namespace vnchost {

class CVNCHostMsgReader : public rfb::SMsgReaderV3
{
public:
    using rfb::SMsgReaderV3::SMsgReaderV3;
};

} // namespace vnchost
