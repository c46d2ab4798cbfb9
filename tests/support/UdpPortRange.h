// A range of UDP ports that one test run keeps to itself among the runs on the machine, for
// components that search a range for free ports (the media processor's listens): ports of a
// range no other run uses are never taken over, or handed a datagram meant for the other run,
// when one run closes them and the other opens them.
#pragma once

#include <cstdint>

namespace kes_test {

struct UdpPortRange
{
    uint16_t first = 0;
    uint16_t last = 0;
};

// The process's range, the same at every call: consecutive ports within 11000 to 19999 that
// were free when it was claimed. A TCP listen of this process on its first port, held until the
// process ends, marks it taken for the other runs. {0, 0} when no range could be had.
UdpPortRange RunUdpPorts();

} // namespace kes_test
