// How long each stage of logging in and entering a room took, and with which result. The
// command writer and reader begin and end the stages of the front-server and room-server
// requests; the actions time the session connections and the module start-up. Nothing reads
// the records back in the client: they are kept for inspection. Main thread only.
#pragma once

#include <cstdint>
#include <map>

class LoginStageTimer
{
public:
    enum Stage : int
    {
        kMeetingFront = 0,
        kAuth = 1,
        kMeetingInside = 2,
        kFront = 3,
        kFrontConnect = 4,
        kFrontUser = 5,      // request 30000 .. reply 30001
        kFrontRoom = 6,      // request 30002 .. reply 30003
        kFrontRoomList = 7,  // request 30004 .. reply 30005
        kMeeting = 8,
        kMeetingConnect = 9,
        kMeetingLogin = 10,  // request 6501 .. reply 6601
        kMeetingComplete = 11,
        kMedia = 12,
        kFileMgr = 13,
        kWhiteboard = 14,
        kLocalAudio = 15,
        kLocalVideo = 16,
        kStageCount = 17,
    };

    // Wall-clock time, seconds and microseconds.
    struct Time
    {
        int64_t sec = 0;
        int32_t usec = 0;
        friend bool operator==(const Time&, const Time&) = default;
    };
    struct Record
    {
        int32_t result = 0;
        Time start;
        Time end; // zero while the stage runs
    };
    using Clock = Time (*)();

    // The clock is a seam for tests; the default is the wall clock.
    explicit LoginStageTimer(Clock clock = nullptr);

    // Starts (or restarts) the stage: new start time, end time cleared, result kept.
    void BeginStage(int stage);
    // Ends a begun stage with the result; a stage never begun is not added.
    void EndStage(int stage, int result);

    bool GetRecord(int stage, Record* record) const;
    // "meetingFront" … "local_video"; "" outside the table.
    static const char* GetStageName(int stage);

private:
    Time Now() const;

    bool m_bEnabled = true;
    Clock m_clock;
    std::map<int, Record> m_stages;
};
