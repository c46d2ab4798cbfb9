// The host's adaptation of its video to the viewers and to its own send queue: one step after
// every host-thread message and wait time-out (AdaptAndSend), and the reaction to the server's
// feedback (OnFeedBack). A backlog that outlasts 4 s costs one level, a backlog above the frame
// rate holds updates back until it drains; the server's command 2 halves the level, its command
// 1 raises it one level once the host has sent without a backlog for 15 s. A viewer count that
// grew forces one full (key-frame) update, at most one per 4 s. Everything runs on the host
// thread; what the step does to the share goes through AdaptationTarget.
#pragma once

#include "vnchost/HostFramePacer.h"
#include "vnchost/VideoParamCaculator.h"

#include <cstddef>
#include <cstdint>

namespace vnchost {

class AdaptationTarget
{
public:
    // The encoder's quality and frame rate from the next frame on.
    virtual void ApplyVideoParams(int32_t frameRate, int32_t quality) = 0;
    // Pieces waiting in the framing's send queue.
    virtual size_t QueuedCount() = 0;
    virtual void ApplyShareRect() = 0;
    // An update of the whole frame buffer now; a non-incremental one carries a key frame.
    virtual void RequestUpdate(bool incremental) = 0;

protected:
    ~AdaptationTarget() = default;
};

class HostVideoAdaptation
{
public:
    static constexpr uint32_t kBacklogDownMs = 4000;
    static constexpr uint32_t kForcedUpdateGapMs = 4000;
    static constexpr uint32_t kUpQuietMs = 15000;
    static constexpr uint16_t kFlowUp = 1;
    static constexpr uint16_t kFlowDown = 2;

    // StartHost: the pacer and the calculator start over.
    void ResetParams();
    // The host thread's start: the backlog, viewer and forced-update state start over.
    void ResetThreadState();
    // The settings' nQualityBias: 1 the video rows, else the document rows.
    void SetQualityBias(int32_t bias);

    // One step; the milliseconds the host thread may wait before the next.
    uint32_t AdaptAndSend(AdaptationTarget& target, uint32_t currentWaitMs);
    // The server's feedback; true when viewers are present (the host thread should step soon).
    bool OnFeedBack(uint16_t total, uint16_t weak, uint16_t delay, uint16_t flowCmd, size_t queued);

    const VideoParamCaculator& Caculator() const { return m_caculator; }
    const HostFramePacer& Pacer() const { return m_pacer; }
    uint16_t ViewerCount() const { return m_viewerCount; }
    bool NewViewer() const { return m_newViewer; }
    bool BacklogTimerRunning() const { return m_backlogRunning; }

private:
    VideoParamCaculator m_caculator;
    HostFramePacer m_pacer;
    uint16_t m_viewerCount = 0;
    // No backlog seen yet counts as quiet for ever.
    bool m_anyBacklog = false;
    uint32_t m_lastBacklogMs = 0;
    bool m_backlogRunning = false;
    uint32_t m_backlogStartMs = 0;
    bool m_newViewer = false;
    bool m_anyForced = false;
    uint32_t m_lastForcedMs = 0;
};

} // namespace vnchost
