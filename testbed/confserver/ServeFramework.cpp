/*
 * Blocks the stop signals, brings up the component framework and lets the main thread sleep until
 * one of those signals arrives. The factory pointer doubles as the mark that the framework is up,
 * so the destructor does nothing when Start was not called or failed.
 */
#include "testbed/confserver/ServeFramework.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"

#include <cstdio>

#include <pthread.h>

namespace confserver {

ServeFramework::ServeFramework()
{
    sigemptyset(&m_stopSignals);
    sigaddset(&m_stopSignals, SIGINT);
    sigaddset(&m_stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

ServeFramework::~ServeFramework()
{
    if (!m_factory)
        return;
    m_factory->Release();
    FrameClient_Exit();
}

bool ServeFramework::Start()
{
    FrameSetComponentModules(ComponentModuleList());
    if (FrameClient_Start(true, L"", nullptr, &m_factory) != S_OK || !m_factory)
    {
        // Cleared so that the destructor neither releases a factory nor leaves a framework that
        // did not start.
        m_factory = nullptr;
        std::fprintf(stderr, "confserver: the framework did not start\n");
        return false;
    }
    return true;
}

void ServeFramework::WaitForStop()
{
    int taken = 0;
    sigwait(&m_stopSignals, &taken);
}

} // namespace confserver
