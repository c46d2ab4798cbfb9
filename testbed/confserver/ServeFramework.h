#pragma once

// The framework a confserver mode serves on. Built before any thread is started: it blocks
// SIGINT and SIGTERM so that every thread started afterwards inherits the mask and only
// WaitForStop takes them.

#include "frameclient/IComponentFactory.h"

#include <csignal>

namespace confserver {

class ServeFramework
{
public:
    ServeFramework();
    ~ServeFramework(); // releases the factory and leaves the framework
    ServeFramework(const ServeFramework&) = delete;
    ServeFramework& operator=(const ServeFramework&) = delete;

    // Starts the framework with the project's module list; false (and a message) when it did not.
    bool Start();
    IComponentFactory* Factory() const { return m_factory; }
    // Returns on Ctrl-C or SIGTERM.
    void WaitForStop();

private:
    sigset_t m_stopSignals{};
    IComponentFactory* m_factory = nullptr;
};

} // namespace confserver
