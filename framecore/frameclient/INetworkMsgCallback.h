// Receiver of network events pumped by a working thread: once per event, on the worker, in the
// order the network queued them.
#pragma once

#include "wnetwork/wnetdefine.h"

class INetworkMsgCallback
{
public:
    // *release is preset to true; a receiver that keeps the event clears it and gives the event
    // back to the network itself later. The return value is not used.
    virtual bool OnUdpRecvComplete(int socketId, WNET_EVENT* event, bool* release) = 0;
    virtual bool OnTcpRecvComplete(int socketId, WNET_EVENT* event, bool* release) = 0;

protected:
    ~INetworkMsgCallback() = default;
};
