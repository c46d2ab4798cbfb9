// The QoS manager: module-wide state behind the flat QoS interface. It counts nested
// initialisations, owns the "AVQuality" logger, loads and saves the QoS parameter file, keeps
// the lists of send and receive clients, and drives every receive client from a step thread
// that sleeps until a client's work is next due (a probe or report each second, a NACK pass
// every 10 ms while retransmission requests are out): a quiet meeting wakes it about once a
// second, not every 10 ms.
// The module NACK setting comes from each caller's flag and, when that is 0, from the
// configuration key "avcore.trans.qos.nack", read again on every such call.
//
// Clients are created and destroyed from any thread. A receive client's periodic work runs on
// the step thread under the receive-list lock, so destroying one waits until its work is done:
// its callbacks must not destroy QoS clients nor wait for a thread that does.
#pragma once

#include "avqostransfer/IAVQosClient.h"
#include "avqostransfer/QosClock.h"
#include "framework/IUnknown.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char* kQosNackConfigKey = "avcore.trans.qos.nack";

// framework: asked for its log centre and configuration centre; may be null (no logger, no
// key). Always 1.
int InitQosManager(IUnknown* framework, int flag);
void UninitQosManager();
// Null for a media type other than 1 (audio) or 2 (video).
IAVQosClientS* CreateQosClientS(uint8_t mediaType, const char* channelId, const char* sessionId);
void DestroyQosClientS(IAVQosClientS* client);
IAVQosClientR* CreateQosClientR(uint8_t mediaType, const char* channelId, const char* sessionId);
void DestroyQosClientR(IAVQosClientR* client);
// Asks the busiest video send client to give way.
void ReduceTopVideoSender();

namespace avqos_transfer {

// What tests read of the manager, and the clock handed to clients created afterwards (null for
// the system clock). The step thread itself always runs on the process's millisecond tick.
struct QosManagerView
{
    bool initialised = false;
    uint32_t initCount = 0;
    bool nack = false;
    size_t sendClients = 0;
    size_t recvClients = 0;
    uint32_t steps = 0; // periodic steps run so far
};
QosManagerView GetQosManagerView();
void SetQosManagerClockForTesting(const IQosClock* clock);

} // namespace avqos_transfer
