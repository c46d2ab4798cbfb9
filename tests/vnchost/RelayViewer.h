// A viewer of a share behind the loopback relay: its login and its side of RFB's handshake
// (3.8, None, shared), as the relay serves it from what the host sent.
#pragma once

#include "testbed/ShareEnd.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vnchost
{

// Logged in and through the handshake; serverInit receives the ServerInit it was served (with
// whatever followed in the same blocks). Session type 2: the reliable-UDP session the host uses.
inline std::unique_ptr<sharetest::ShareEnd> RelayViewer(IComponentFactory* factory, const std::string& link,
                                                        uint16_t app, const GUID& share, uint32_t user,
                                                        uint32_t hostUser, uint32_t code, sharetest::Bytes& serverInit)
{
    const sharetest::Bytes version = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'};
    auto viewer = std::make_unique<sharetest::ShareEnd>(factory, link, app, 4u << 20, 2);
    if (viewer->processor.SendViewLogin(share, user, hostUser, code) != S_OK ||
        !viewer->Pump([&] { return viewer->Stream().size() >= version.size(); }) || !viewer->WriteAll(version) ||
        !viewer->Pump([&] { return viewer->Stream().size() >= version.size() + 2; }) || !viewer->WriteAll({1}) ||
        !viewer->Pump([&] { return viewer->Stream().size() >= version.size() + 6; }))
        return nullptr;
    const size_t before = viewer->blocks.size();
    if (!viewer->WriteAll({1}) || !viewer->Pump([&] { return viewer->blocks.size() > before; }))
        return nullptr;
    serverInit = viewer->Stream(before);
    return viewer;
}

} // namespace vnchost
