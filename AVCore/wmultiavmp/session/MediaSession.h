// One media session between this client and a media server for exactly one stream, published
// (sender) or received (receiver). It logs in once the session is created and repeats the login
// every 2000 ms until the server answers, reads the media channel's framing (binary frames, or
// TLV packets in stream-server mode) and stops in order.
//
// Identity and login values are set before Start and not changed while the session runs.
#pragma once

#include "wmultiavmp/session/BaseSession.h"
#include "wmultiavmp/commands/TlvPacket.h"

#include "framework/IWTimer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IMediaDataSink;

namespace wmultiavmp {

inline constexpr uint32_t kLoginRetryMs = 2000;
inline constexpr uint32_t kMinSessionData = 3;
inline constexpr int kRecvStopRepeat = 3;
// A media session's media type.
inline constexpr uint8_t kMediaAudio = 1;
inline constexpr uint8_t kMediaVideo = 2;

class CMediaSession : public CBaseSession, public IWTimer
{
public:
    CMediaSession(uint32_t streamId, uint32_t sessionType);
    ~CMediaSession() override;

    void SetUserId(const char* userId) { m_strUserId = userId ? userId : "0"; }
    void SetMediaType(uint8_t mediaType) { m_nMediaType = mediaType; }
    void SetMediaId(const char* mediaId) { m_strMediaId = mediaId ? mediaId : "0"; }
    // May follow Start (the receiver's StartRecv): the session thread reads both for its login.
    void SetChannel(uint32_t channelId, uint32_t checkCode)
    {
        m_nChannelId.store(channelId);
        m_nChannelCheckCode.store(checkCode);
    }
    void SetC2CForwarding(bool forward) { m_bC2CForwarding.store(forward); }
    // Stream-server mode only; false when the stream id or token is null.
    bool SetLoginInfo(const char* streamId, const char* token, const char* userToken, const char* streamServer,
                      uint8_t sendFlag, uint16_t controlSessionId);
    void SetDataSink(IMediaDataSink* sink, uint64_t userValue);
    void ForwardToDataSink(const uint8_t* data, uint32_t length);
    bool HasDataSink();
    bool IsC2CForwarding() const { return m_bC2CForwarding.load(); }

    void Stop() override;

    // Runs on the timer thread (and once on the session thread when the session is created).
    HRESULT OnTimer(uint32_t timerId) override;

    uint32_t GetStreamId() const { return m_nStreamId; }
    uint8_t GetMediaType() const { return m_nMediaType; }
    const std::string& GetMediaIdText() const { return m_strMediaId; }
    const std::string& GetUserIdText() const { return m_strUserId; }
    uint32_t GetChannelId() const { return m_nChannelId.load(); }
    uint32_t GetChannelCheckCode() const { return m_nChannelCheckCode.load(); }
    const std::string& GetStreamIdText() const { return m_strStreamId; }
    const std::string& GetTokenText() const { return m_strToken; }
    const std::string& GetUserTokenText() const { return m_strUserToken; }
    uint32_t GetAudioHeaderVer() const { return m_nAudioHeaderVer.load(); }
    uint32_t GetVideoHeaderVer() const { return m_nVideoHeaderVer.load(); }
    bool IsSenderKind() const { return m_bSenderKind.load(); }
    bool HasLoginTimer() const { return m_nLoginTimer.load() != 0; }

protected:
    virtual void UpdateSinks() {}
    virtual void OnQosMsg(const uint8_t*, uint32_t) {}
    virtual void OnAVData(const uint8_t*, uint32_t) {}
    virtual void OnLoginResult(bool success);
    virtual void SendLogin() {}

    void OnSessionCreated(uint16_t sessionId) override;
    int OnSessionData(const uint8_t* data, uint32_t length, uint16_t sessionId) override;

    uint32_t NumericUserId() const;
    uint8_t NumericMediaId() const;
    // Grown as needed for rebuilding received video headers; session thread only.
    std::vector<uint8_t>& ConversionBuffer() { return m_conversion; }

private:
    void OnClassicFrame(const uint8_t* data, uint32_t length, uint16_t sessionId);
    void OnTlvPacket(const uint8_t* data, uint32_t length);
    void OnLoginReply(uint8_t result);
    void KillLoginTimer();

    std::string m_strUserId = "0";
    uint8_t m_nMediaType = 0;
    std::string m_strMediaId = "0";
    const uint32_t m_nStreamId;
    std::atomic<uint32_t> m_nChannelId{0};
    std::atomic<uint32_t> m_nChannelCheckCode{0};
    std::mutex m_sinkMutex;
    IMediaDataSink* m_pDataSink = nullptr;
    uint64_t m_nSinkUserValue = 0;
    std::atomic<bool> m_bC2CForwarding{false};
    std::atomic<uint32_t> m_nLoginTimer{0};
    std::atomic<uint32_t> m_nAudioHeaderVer{0};
    std::atomic<uint32_t> m_nVideoHeaderVer{0};
    std::vector<uint8_t> m_conversion;
    std::string m_strStreamId;
    std::string m_strToken;
    std::string m_strUserToken;
    std::string m_strStreamServer;
    uint16_t m_nControlSessionId = 0;
    uint8_t m_nSendFlag = 0;
    std::atomic<bool> m_bSenderKind{false};
    CTlvPacket m_tlvPacket;
};

} // namespace wmultiavmp
