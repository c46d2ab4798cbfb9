// The data container the bridge's adaptors drive: the core's process-wide one, unless a test has
// pointed the bridge at a container of its own for a while. Every adaptor finds the container
// here when it is called, so one switch moves all of them. Main thread only.
#pragma once

class CConfDataContainer;

CConfDataContainer* BridgeDataContainer();

// Points the bridge at another container until it goes out of scope (tests: a container with an
// in-memory secret store, started and released by the test).
class ScopedBridgeDataContainer
{
public:
    explicit ScopedBridgeDataContainer(CConfDataContainer* container);
    ~ScopedBridgeDataContainer();
    ScopedBridgeDataContainer(const ScopedBridgeDataContainer&) = delete;
    ScopedBridgeDataContainer& operator=(const ScopedBridgeDataContainer&) = delete;

private:
    CConfDataContainer* m_previous;
};
