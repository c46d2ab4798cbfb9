// The first bytes of an incoming connection or datagram as a started component sees them: a
// session request over UDP and TCP, and the first read of an accepted TCP socket (request,
// reconnect request, or anything else). The sockets named do not exist, so every answer the
// component writes fails quietly; the sessions it accepts stay within a small limit.
#include "ScratchFolder.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/session/wsessionmanager.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint16_t kAppID = 77;

bool Ignore(uint32_t, void*, uint64_t, uint32_t, void*) { return true; }

CWSessionManager* Manager()
{
    static CWSessionManager* manager = [] {
        // The framework's files go to a home of this process's own, removed at exit.
        fuzzscratch::HomeFolder("kes-fuzz-request");
        FrameSetComponentModules(ComponentModuleList());
        IComponentFactory* factory = nullptr;
        ISessionManager2* session = nullptr;
        if (FrameClient_Start(false, L"", nullptr, &factory) != S_OK ||
            factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                     reinterpret_cast<void**>(&session)) != S_OK ||
            session->Start(false) != S_OK)
            std::abort();
        static WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &Ignore;
        session->RegisterApplication(kAppID, &notify, 0);
        auto* impl = static_cast<CWSessionManager*>(session);
        impl->SetMaxSessions(32);
        return impl;
    }();
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 70000)
        return 0;
    CWSessionManager* manager = Manager();
    // The read in a block of its own, so that reading past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);

    WNET_EVENT event{};
    event.nSockID = 0x7FFF0000;
    event.pData = size ? copy.get() : nullptr;
    event.nDataLen = static_cast<uint32_t>(size);
    event.dwRemoteIP = 0x0100007F;
    event.wRemotePort = 40000;
    event.dwLocalIP = 0x0100007F;
    event.wLocalPort = 41000;

    event.nEventType = WNET_EVENT_UDP_RECV_DATA;
    manager->ProcessSessionRequest(event.nSockID, &event);
    event.nEventType = WNET_EVENT_TCP_RECV_DATA;
    manager->ProcessSessionRequest(event.nSockID, &event);
    // The accepted socket's first data through the dispatch; a TCP session never keeps it.
    bool release = true;
    manager->OnTcpRecvComplete(static_cast<int>(event.nSockID), &event, &release);
    if (!release)
        __builtin_trap();
    return 0;
}
