// The ranges lie within the media processor's own search range, above where a processor that
// keeps the default search takes its listens (from 10000 up), below where the test servers listen
// (from 20000) and below the system's ephemeral ports. A run picks its first range at random, so
// that runs started together seldom try the same ones.
#include "UdpPortRange.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace kes_test {

namespace {

constexpr uint32_t kLowest = 11000;
constexpr uint32_t kHighest = 19999;
constexpr uint32_t kSpan = 32;

int Bound(int type, uint16_t port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 1) != 0))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool AllUdpFree(uint16_t first)
{
    for (uint32_t port = first; port < first + kSpan; ++port)
    {
        const int fd = Bound(SOCK_DGRAM, static_cast<uint16_t>(port));
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

UdpPortRange Claim()
{
    constexpr uint32_t slots = (kHighest + 1 - kLowest) / kSpan;
    const uint32_t start = std::random_device{}() % slots;
    for (uint32_t i = 0; i < slots; ++i)
    {
        const auto first = static_cast<uint16_t>(kLowest + (start + i) % slots * kSpan);
        // The marker first: of two runs that try one range at once, only one gets it.
        const int marker = Bound(SOCK_STREAM, first);
        if (marker < 0)
            continue;
        if (AllUdpFree(first))
            return {first, static_cast<uint16_t>(first + kSpan - 1)}; // the marker stays open
        ::close(marker);
    }
    return {};
}

} // namespace

UdpPortRange RunUdpPorts()
{
    static const UdpPortRange range = Claim();
    return range;
}

} // namespace kes_test
