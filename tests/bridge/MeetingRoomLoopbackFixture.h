// The meeting on loopback through the bridge: the client enters the testbed's room through the
// start-up adaptor, then the meeting window's adaptor starts the meeting; the room server keeps
// what the client sent and its scripted participants make the room's events.
#pragma once

#include "BridgeLoopbackFixture.h"
#include "MeetingWindowRecorder.h"
#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/MeetingRoomStateAdaptor.h"

#include "testbed/room/RoomPuppet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace meetingloop
{

using bridgeloop::Heard;
using meetingwindow::MeetingWindowRecorder;
using testbed::room::ParticipantRecord;
using testbed::room::RoomRequest;
using testbed::room::RoomServerLog;

inline ParticipantRecord Person(uint32_t id, uint8_t right = testbed::room::kRightAttender)
{
    ParticipantRecord record;
    record.userID = id;
    record.name = "user" + std::to_string(id);
    record.displayName = record.name;
    record.right = right;
    return record;
}

class MeetingRoomLoopbackTest : public bridgeloop::BridgeLoopbackTest
{
protected:
    // Enters the room through the start-up adaptor, as the start-up window does.
    void Enter()
    {
        bridgeloop::LoopbackEntryWindow entry;
        StartUpRoomStateAdaptor startup(&entry);
        startup.StartupMeetingRoom();
        ASSERT_TRUE(RunUntil([&] { return entry.HasFinal(); }))
            << ::testing::PrintToString(entry.heard);
        ASSERT_EQ(entry.heard.back(), "result 0");
        startup.StartupSuccess();
    }
    // Starts the meeting; the room server has the client's "ready" when it returns.
    void Start(MeetingRoomStateAdaptor& meeting)
    {
        meeting.startMeetingRoom();
        ASSERT_TRUE(room.WaitFor([](const RoomServerLog& log) { return log.Has(6517); }));
    }
    // Enters and starts the meeting with `window`'s adaptor.
    void EnterAndStart(MeetingRoomStateAdaptor& meeting)
    {
        ASSERT_NO_FATAL_FAILURE(Enter());
        ASSERT_NO_FATAL_FAILURE(Start(meeting));
    }
    // How many requests the room server has kept.
    size_t Requests() { return room.Log().requests.size(); }
    // The first request of that id among those after the first `from`; waits until the server
    // has handled one.
    std::optional<RoomRequest> SentAfter(size_t from, uint16_t id, uint16_t msgID = 0)
    {
        std::optional<RoomRequest> found;
        room.WaitFor(
            [&](const RoomServerLog& log)
            {
                for (size_t i = from; i < log.requests.size(); ++i)
                    if (log.requests[i].id == id && (msgID == 0 || log.requests[i].msgID == msgID))
                    {
                        found = log.requests[i];
                        return true;
                    }
                return false;
            });
        return found;
    }
    bool HeardLine(MeetingWindowRecorder& window, const std::string& prefix)
    {
        return RunUntil([&] { return window.Heard(prefix); });
    }
    // The lines heard that begin with one of the prefixes.
    static Heard Only(const Heard& heard, std::initializer_list<std::string> prefixes)
    {
        Heard out;
        for (const std::string& line : heard)
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&](const std::string& p) { return line.starts_with(p); }))
                out.push_back(line);
        return out;
    }
    static constexpr uint32_t kChair = 8301;
    static constexpr uint32_t kAttender = 8302;
};

} // namespace meetingloop
