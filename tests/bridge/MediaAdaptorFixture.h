// The media adaptors over a started data container whose framework makes the fake meeting
// components: the bridge points at the container, and Create makes the meeting's components
// (audio device, cameras with their preview render managers, remote render manager, media
// processor) with the call log emptied afterwards. Main-thread deliveries go through an
// installed Qt hand-over.
#pragma once

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "meetingcore/MeetingFixture.h"

#include "MainThreadEvents.h"

#include "avcommon/AVPlaySyncTime.h"
#include "bridge/media/MediaSinkProtocols.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mediatest {

using Calls = std::vector<std::string>;

// An application object that gives the core a play clock.
class ClockObject final : public IPlaySyncTimeAdaptor
{
public:
    IPlaySyncTime* getPlaySyncTimePtr() override { return &clock; }
    CAVPlaySyncTime clock;
};

class MediaAdaptorTest : public conftest::MeetingTest
{
protected:
    void SetUp() override
    {
        conftest::MeetingTest::SetUp();
        m_useContainer.emplace(&container);
        m_dispatcher = InstallQtMainThreadDispatcher();
    }
    void TearDown() override
    {
        // What is still queued for the main thread is dropped.
        m_dispatcher->Release();
        SetMainThreadDispatcher(nullptr);
        m_useContainer.reset();
        conftest::MeetingTest::TearDown();
    }
    void Create()
    {
        container.CreateComponent();
        components.log.Clear();
    }
    // Runs the main thread's queue up to everything handed to it so far.
    void Drain()
    {
        bool reached = false;
        postToMainThread([&reached] { reached = true; });
        ASSERT_TRUE(ProcessMainThreadEventsUntil([&reached] { return reached; }));
    }

private:
    std::optional<ScopedBridgeDataContainer> m_useContainer;
    std::shared_ptr<QtMainThreadDispatcher> m_dispatcher;
};

} // namespace mediatest
