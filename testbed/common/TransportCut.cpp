/*
 * Finds a connection by walking the process's own descriptor table in /proc and comparing the two
 * port numbers of each IPv4 loopback socket, then shuts the matching one down. It keeps no state,
 * and works only where /proc is mounted.
 */
#include "testbed/common/TransportCut.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace testbed::common {

namespace {

bool PortOf(int fd, bool peer, uint16_t& port)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // A listening or unconnected socket fails getpeername, and an IPv6 one reports another family,
    // so neither can match.
    if (rc != 0 || address.sin_family != AF_INET || address.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return false;
    port = ntohs(address.sin_port);
    return true;
}

} // namespace

bool CutLoopbackConnection(uint16_t localPort, uint16_t peerPort)
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool cut = false;
    while (dirent* entry = readdir(fds))
    {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor that this very listing has
        // open.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds))
            continue;
        struct stat info{};
        if (fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        uint16_t local = 0;
        uint16_t peer = 0;
        // Both ports must match in this order. If the process holds both ends, say 40000 to 5000,
        // the other end reads 5000 to 40000 and is left alone. On a match shutdown runs before the
        // "|| cut", so a later failure cannot undo an earlier success.
        if (PortOf(static_cast<int>(fd), false, local) && PortOf(static_cast<int>(fd), true, peer) &&
            local == localPort && peer == peerPort)
        {
            // Shut down, not closed: the descriptor stays its owner's, so no number is reused
            // under it.
            cut = shutdown(static_cast<int>(fd), SHUT_RDWR) == 0 || cut;
        }
    }
    closedir(fds);
    return cut;
}

} // namespace testbed::common
