// The readers of received conference commands. ProcessMsg unpacks and parses one payload with
// the codec of the session it came from and calls the callback operation of its command id;
// ParseTransData reads the user-to-user relay (6700). Bad input never reaches the callback:
// a command that does not parse is logged and dropped, a missing required value or a text too
// long for its field drops the message (or ends a list), and nothing is answered to the sender.
// Main thread; one codec serves one reader at a time.
#pragma once

#include "confproto/ConfMsgCodec.h"
#include "meetingcore/protocol/IConfMsgReadCallback.h"
#include "meetingcore/LoginStageTimer.h"

#include <tinyxml2.h>

#include <cstdint>

// The login replies 30001, 30003, 30005 and 6601 end their stages on the timer when given.
// Always 0.
int ProcessMsg(ConfMsgCodec* codec, const uint8_t* payload, uint32_t length, IConfMsgReadCallback* callback,
               LoginStageTimer* stageTimer = nullptr);

// Reads a parsed relay command; the callback is the one stored in the codec.
void ParseTransData(ConfMsgCodec* codec, tinyxml2::XMLElement* cmd);
