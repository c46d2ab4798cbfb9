// Parameters of the RFB server, its connections and its security code.
#pragma once

#include "WVncMP/rfb/Configuration.h"

namespace rfb {

// Groups the settings under one name. All members are static, so no Server object is needed and a
// change is seen by the whole process.
struct Server
{
    static IntParameter maxCutText;
    static IntParameter blacklistThreshold;
    static IntParameter blacklistTimeout;
    static IntParameter idleTimeout;
    static IntParameter clientWaitTimeMillis;
    static IntParameter maxConnections;
    static BoolParameter compareFB;
    static BoolParameter protocol3_3;
    static BoolParameter alwaysShared;
    static BoolParameter neverShared;
    static BoolParameter disconnectClients;
    static BoolParameter acceptKeyEvents;
    static BoolParameter acceptPointerEvents;
    static BoolParameter acceptCutText;
    static BoolParameter sendCutText;
    static BoolParameter queryConnect;
    // Read again at each handshake step that needs the list, so a change can reach a connection
    // between the offer and the viewer's choice.
    static StringParameter securityTypes;
    static StringParameter reverseSecurityTypes;
    static StringParameter passwordFile;
};

} // namespace rfb
