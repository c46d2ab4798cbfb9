// The dispatcher of the commands a media server sends on the control session: it parses the
// bytes within their given length, offers the element to a connect-mode listener first, reads
// the fields of a known command and hands the record to the handler.
#pragma once

#include "wmultiavmp/commands/MediaServerCmd.h"

#include <cstdint>

namespace wmultiavmp {

class IMediaCmdHandler
{
public:
    // True when the command was consumed before dispatch (connect mode).
    virtual bool OfferCommand(tinyxml2::XMLElement* cmd) = 0;
    virtual void OnLoginRep(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnRecvRep(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnSendEnable(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnPauseRecvRep(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnBye(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnStreamRecvRep(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnSelectStreamServer(const MediaServerCmd& cmd, uint16_t sessionId) = 0;
    virtual void OnUnknownCmd(uint16_t id, uint16_t sessionId) = 0;

protected:
    ~IMediaCmdHandler() = default;
};

// Data that is null, shorter than 3 bytes or no "cmd" element with an "id" is dropped silently.
void DispatchMediaServerCmd(const uint8_t* data, uint32_t length, uint16_t sessionId, IMediaCmdHandler& handler);

} // namespace wmultiavmp
