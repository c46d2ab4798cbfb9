// Receives one remote user's audio or video stream on its own media session: feeds what
// arrives to its QoS receive client, restores each recovered frame's full transport header and
// hands audio to the audio device's playback source and video to the render manager. The
// remote user's audio and video share one play clock. For video it tells the sending side the
// size of the window the stream is drawn in, so the picture can follow it.
//
// Threads: session events, QoS messages and media arrive on the session thread; recovered
// frames come from whichever thread completed them (session or QoS timer), one at a time.
#pragma once

#include "wmultiavmp/session/MediaSession.h"
#include "wmultiavmp/session/ReconnectorState.h"

#include "avqostransfer/IAVQosClient.h"
#include "avqostransfer/QosClock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class IPlaySyncTime;

namespace wmultiavmp {

inline constexpr uint32_t kReceiverSocketBuffer = 0x200000;
inline constexpr uint32_t kSizeCheckMs = 500;
inline constexpr uint32_t kSizeRepeatMs = 5000;
inline constexpr uint32_t kMinReportWidth = 80;
inline constexpr uint32_t kMaxReportWidth = 4096;
inline constexpr int32_t kMinReportHeight = 60;
inline constexpr int32_t kMaxReportHeight = 2160;

class CMediaReceiver : public CMediaSession, public IAVQosMsgCallback, public IAVQosSampleCallback
{
public:
    // clock: the window-size checks' tick; tests hand in one they step by hand.
    explicit CMediaReceiver(uint32_t sessionType,
                            const avqos_transfer::IQosClock& clock = avqos_transfer::SystemQosClock());
    ~CMediaReceiver() override;

    CMediaReceiver(const CMediaReceiver&) = delete;
    CMediaReceiver& operator=(const CMediaReceiver&) = delete;

    // Before Start. renderId: the playback source (audio) or the render (video).
    bool SetRecvInfo(uint32_t qosStreamId, uint32_t renderId, const char* syncKey);
    // Right after a successful Start: binds the play clock and, in the classic protocol, keeps
    // the login values.
    bool StartRecv(uint32_t channelId, uint32_t checkCode);
    // As if the receive login had just been answered (the component's SimulationLogin).
    void SimulateLoginResult(bool success) { OnLoginResult(success); }
    // The receiver keeps no pause state.
    bool OnPauseReply() { return true; }
    // Media that reached this client from another client, handled like media from the server.
    void DeliverC2CData(const uint8_t* data, uint32_t length) { OnAVData(data, length); }
    // False for a null record; otherwise zeroes it and is true when a QoS client filled it.
    bool GetQosState(AVQosState* state);

    void OnConnectStart() { m_reconnect.onConnectStart(); }
    bool ShouldReconnect() const { return m_reconnect.ShouldReconnect(); }
    int ReconnectState() const { return m_reconnect.GetState(); }

    // Ends the session, unbinds the play clock and destroys the QoS client.
    void Stop() override;

    int SendQosMsg(const uint8_t* data, uint32_t length, const char* channelId, const char* sessionId) override;
    // A receiver sends no media: E_NOTIMPL.
    int SendDataUnit(uint8_t mediaType, const uint8_t* data, uint32_t length, const char* channelId,
                     const char* sessionId) override;
    // The client's buffer is written in place (the audio header) and put back before return.
    void OnAudioSample(const uint8_t* data, uint32_t length, const char* channelId, const char* sessionId) override;
    void OnVideoSample(const uint8_t* data, uint32_t length, const char* channelId, const char* sessionId) override;

protected:
    void OnSessionClosed(uint16_t sessionId) override;
    void OnSessionCreatFailed(uint16_t sessionId) override;
    void OnQosMsg(const uint8_t* data, uint32_t length) override;
    void OnAVData(const uint8_t* data, uint32_t length) override;
    void OnLoginResult(bool success) override;
    void SendLogin() override;

private:
    void ReportWindowSize();
    void BindClock(IPlaySyncTime* clock);

    const avqos_transfer::IQosClock& m_clock;
    std::string m_strSyncKey;
    uint32_t m_nRenderId = 0;
    uint32_t m_nQosStreamId = 0;

    // Frames come one at a time, but from the session or the timer thread.
    std::mutex m_frameLock;
    uint32_t m_dwLastSizeCheck = 0;  // guarded by m_frameLock
    uint32_t m_dwLastSizeReport = 0; // guarded by m_frameLock
    uint16_t m_nReportedWidth = 0;   // guarded by m_frameLock
    uint16_t m_nReportedHeight = 0;  // guarded by m_frameLock

    // Created on the session thread; Stop ends that thread before destroying it, and the QoS
    // manager's destroy waits for the timer's work on it.
    std::atomic<IAVQosClientR*> m_pClient{nullptr};
    CReconnectorState m_reconnect{false};
};

} // namespace wmultiavmp
