// Everything an action, the data container or the update checker may hear: the parsed server
// commands, the events of its sessions and the results of the meeting's modules. Every
// operation does nothing by default, so an implementer overrides only what it listens to.
#pragma once

#include "meetingcore/protocol/IConfMsgReadCallback.h"

#include <cstdint>

class IPicutreAttrib
{
public:
    virtual int GetPictureAttrib() { return 1; }

protected:
    ~IPicutreAttrib() = default;
};

class IConfEventCallback : public IConfMsgReadCallback, public IPicutreAttrib
{
public:
    virtual void OnSessionReconnecting(uint16_t /*sessionID*/) {}
    virtual void OnSessionReconnected(uint16_t /*sessionID*/) {}
    // Also called by the actions themselves with 0 when the session manager refused.
    virtual void OnSessionCreateFailed(uint16_t /*sessionID*/) {}
    virtual void OnSessionClosed(uint16_t /*sessionID*/) {}
    virtual void OnSessionCreated(uint16_t /*sessionID*/) {}
    virtual void OnModuleNotify(uint32_t /*value*/) {}
    // 0 logged in, 0x1001 not.
    virtual void OnAVMPLoginResult(int /*result*/) {}
    virtual void OnModuleData(uint64_t /*first*/, uint64_t /*second*/) {}
    virtual void OnFileServerLoginResult(int /*result*/) {}
    virtual void OnUpdateResult(int /*result*/) {}
    virtual void OnModuleEvent1(uint32_t /*first*/, uint32_t /*second*/) {}
    virtual void OnModuleEvent2(uint32_t /*first*/, uint32_t /*second*/) {}
    virtual void OnModuleEvent3(uint32_t /*value*/) {}
};
