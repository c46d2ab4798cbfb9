// Statistics records through the QoS logger.
#include "avqostransfer/QosStats.h"

#include "avqostransfer/QosLog.h"

namespace avqos_transfer {

void EmitStatsRecord(Kestrune::LogJson& record)
{
    // The logger ends the line. "%s": channel and session ids come from peers and must never
    // be read as a format.
    AVQOS_LOG("%s", record.GetText());
}

} // namespace avqos_transfer
