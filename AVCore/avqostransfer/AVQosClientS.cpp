// The send-side QoS client.
#include "avqostransfer/AVQosClientS.h"

#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace avqos_transfer {

namespace {
// Parity limit relative to k; for both media the result never exceeds k.
uint32_t MaxParity(uint8_t mediaType, uint32_t k)
{
    const double limit = mediaType == kMediaAudio ? 0.75 : 0.5;
    return std::max(k, static_cast<uint32_t>(limit * k));
}
} // namespace

// Wires the parser, adjuster and packer to call back into this object, then sets NACK through the
// same method later callers use, so that m_nack, the encoder and the adjuster start in agreement.
// The manager overrides that setting right after construction.
CAVQosClientS::CAVQosClientS(uint8_t mediaType, const char* channelId, const char* sessionId,
                             CParamConfig* config, const IQosClock* clock)
    : m_mediaType(mediaType),
      m_channelId(IdText(channelId)),
      m_sessionId(IdText(sessionId)),
      m_clock(clock ? clock : &SystemQosClock())
{
    m_parser.SetMsgProcessor(this);
    m_adjust.Init(this, mediaType, config);
    m_adjust.SetClock(m_clock);
    m_encoder.SetClock(m_clock);
    m_packer.SetCallback(this);
    m_reportTime = m_clock->Now();
    SetNackParam(true);
}

// StoreParam comes while the adjuster still holds what it learned; the lock covers it because
// adjuster and encoder are m_lock state.
CAVQosClientS::~CAVQosClientS()
{
    WBASELIB::WAutoLock guard(&m_lock);
    // What this stream learned about its path is where the next stream of its kind starts.
    m_adjust.StoreParam();
    m_parser.SetMsgCallback(nullptr);
    m_encoder.Clear();
}

// The parser gets its own copy of the message callback because the outgoing messages are written
// through it; the state callback is loaded afresh at each use, so a null one just silences the
// notifications.
void CAVQosClientS::SetCallback(IAVQosMsgCallback* msgCallback, IAVQosStateCallback* stateCallback)
{
    m_msgCallback.store(msgCallback, std::memory_order_release);
    m_stateCallback.store(stateCallback, std::memory_order_release);
    m_parser.SetMsgCallback(msgCallback);
}

HRESULT CAVQosClientS::WriteAudioSample(const uint8_t* data, uint32_t length, uint32_t durationMs)
{
    if (m_mediaType != kMediaAudio)
    {
        AVQOS_LOG("ERR:CAVQosClientS::WriteAudioSample stmid[%d]\t\t\t   \t\t\t    media type is not "
                  "audio[%d %s %s].\n",
                  GetStreamID(), m_mediaType, m_channelId.c_str(), m_sessionId.c_str());
        return E_INVALIDARG;
    }
    return WriteSample(data, length, durationMs, false);
}

HRESULT CAVQosClientS::WriteVideoSample(const uint8_t* data, uint32_t length, bool key)
{
    if (m_mediaType != kMediaVideo)
    {
        AVQOS_LOG("ERR:CAVQosClientS::WriteVideoSample stmid[%d] media type \t\t\t   \t\t\t   "
                  "\t\t\t   is not video[%d %s %s].\n",
                  GetStreamID(), m_mediaType, m_channelId.c_str(), m_sessionId.c_str());
        return E_INVALIDARG;
    }
    return WriteSample(data, length, 0, key);
}

// Common path of both media. Lock order is m_writeLock first, then m_lock: OnFramePacket takes
// m_lock while the writer still holds m_writeLock, so code holding m_lock must not go for
// m_writeLock.
HRESULT CAVQosClientS::WriteSample(const uint8_t* data, uint32_t length, uint32_t durationMs,
                                   bool key)
{
    // An audio frame is one FEC frame, so it must fit one; a video frame is cut to fit.
    if (!data || length == 0 || (m_mediaType == kMediaAudio && length > kMaxFecFrameLen))
    {
        AVQOS_LOG("ERR:CAVQosClientS::WriteSample stmid[%d] args[%p %d] Error.\n", GetStreamID(),
                  static_cast<const void*>(data), length);
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> writer(m_writeLock);
    // Asked before m_lock is taken, because OnSample below can lead to OnFECParam, which reads the
    // stored bitrate and runs under m_lock, where the callback should not be called.
    if (m_mediaType == kMediaVideo)
        RefreshEncodeParam();
    {
        WBASELIB::WAutoLock guard(&m_lock);
        ++m_frames;
        m_bytesWritten += length;
        // The first report interval starts at the first frame instead of at construction;
        // otherwise idle time before the stream starts would dilute the first rates.
        if (m_firstFrame)
        {
            m_firstFrame = false;
            m_reportTime = m_clock->Now();
        }
        m_adjust.OnSample(length, durationMs);
    }
    // m_lock is released by now because OnFramePacket takes it itself. Audio goes there directly
    // as one FEC frame; video gets there through the packer's callback, possibly several times for
    // one sample.
    if (m_mediaType == kMediaAudio)
    {
        OnFramePacket(data, length);
    }
    else
    {
        m_packer.WriteSample(key, data, length);
        // The frame's end leaves with it, padded: left for the next frame to fill, it would wait
        // a whole frame interval, and the last frame before a pause until the stream resumes.
        m_packer.CloseTail();
    }
    return S_OK;
}

// Encodes one FEC frame under the lock and sends the resulting units after releasing it. An
// encoder that yields nothing, by returning false or a zero count, ends the call without using up
// a sequence number.
void CAVQosClientS::OnFramePacket(const uint8_t* data, uint32_t length)
{
    uint8_t out[2 * kMaxFecUnitLen];
    uint32_t count = 0;
    uint32_t unitLen = 0;
    uint32_t k = 0;
    uint32_t r = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_encoder.Encode(data, length, out, &count, &unitLen))
            return;
        // Read under the same lock as Encode, so that a report handled on another thread cannot
        // change the parameters between encoding the units and labelling them.
        k = m_encoder.GetK();
        r = m_encoder.GetR();
        m_bytesProduced += uint64_t{count} * unitLen;
    }
    if (count == 0 || unitLen == 0)
        return;
    // As many whole units as fit into kMaxFecUnitLen share one datagram, but at least one. With
    // count 5 and room for two units, the loop sends 2, 2 and 1.
    const uint32_t perUnit = std::max<uint32_t>(1, std::min(kMaxFecUnitLen / unitLen, count));
    for (uint32_t sent = 0; sent < count;)
    {
        const uint32_t n = std::min(perUnit, count - sent);
        // Each datagram takes one sequence number, however many units it carries. Retransmissions
        // draw from the same counter, which wraps from 65535 to 0.
        m_parser.WriteDataUnit(m_mediaType, k, r, NextSeq(), out + sent * unitLen, n, unitLen,
                               m_channelId.c_str(), m_sessionId.c_str());
        sent += n;
    }
}

// Caches the encoder's bitrate for OnFECParam. A failed query stores 0, which OnFECParam treats as
// a low rate and so caps k at 8; without a callback the old value stays.
void CAVQosClientS::RefreshEncodeParam()
{
    IAVQosStateCallback* callback = m_stateCallback.load(std::memory_order_acquire);
    if (!callback)
        return;
    int bitrate = 0;
    if (callback->GetEncodeParam(&bitrate, nullptr) != 0)
        bitrate = 0;
    m_encodeBitrate.store(bitrate, std::memory_order_relaxed);
}

// Applies the adjuster's choice to the packer and the encoder together, so that video is cut to
// the frame length the encoder is set up for. Runs under m_lock, hence the cached bitrate instead
// of a call to the state callback.
void CAVQosClientS::OnFECParam(uint32_t k, uint32_t r, uint32_t frameLen)
{
    AVQOS_LOG("INF:CAVQosClientS::OnFECParam stmid[%d] type[%d] to[%s %s] k[%d]\t\t    r[%d] "
              "framelen[%d].\n",
              GetStreamID(), m_mediaType, m_channelId.c_str(), m_sessionId.c_str(), k, r, frameLen);
    m_packer.SetFrameLen(frameLen);
    if (m_mediaType == kMediaVideo && m_stateCallback.load(std::memory_order_acquire))
    {
        // Long groups at a low rate hold a frame's repair back for too long.
        const int bitrate = m_encodeBitrate.load(std::memory_order_relaxed);
        // Shrinks the group but keeps the parity ratio, rounded down. At 150000, k 10 and r 5
        // become r = 5 * 8 / 10 = 4 and k 8; at 300000, k 16 and r 6 become r = 6 * 12 / 16 = 4
        // and k 12. r must be computed first, since it needs the old k.
        if (k >= 9 && bitrate <= 199999)
        {
            r = r * 8 / k;
            k = 8;
        }
        else if (k >= 13 && bitrate <= 399999)
        {
            r = r * 12 / k;
            k = 12;
        }
    }
    m_encoder.AdjustFECParam(k, r, frameLen, MaxParity(m_mediaType, k));
}

// The parser dispatches to the On... handlers below. The result is S_OK whatever the parser makes
// of the data.
HRESULT CAVQosClientS::OnRecvMsg(const uint8_t* data, uint32_t length, const char* fromId,
                                 const char* fromParam)
{
    m_parser.Parse(data, length, IdText(fromId), IdText(fromParam));
    return S_OK;
}

// Media only flows outward on this side, so an arriving data unit is left unread and answered with
// false.
bool CAVQosClientS::OnDataUnit(uint32_t, uint32_t, uint16_t, const uint8_t*, uint32_t, uint32_t,
                               const char*, const char*)
{
    return false;
}

// Works in three stages: update the state under m_lock, call the state callback without it, then
// lock again for the adjuster and the rates. The callback can therefore call methods of this
// client that take m_lock, such as GetQosState.
void CAVQosClientS::OnQosReport(const AVQosState& report, uint16_t reportSeq, const char* fromId,
                                const char* fromParam, uint32_t)
{
    AVQosState record = report;
    AVQosState state;
    const bool hadRtt = report.uiRtt != 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // The flag follows the latest round-trip verdict, so it clears once the path recovers;
        // a report without a round trip keeps the last verdict.
        if (hadRtt)
            m_rttBad = m_rtt.Update(report.uiRtt);
        // The quality flag is this side's own verdict and replaces whatever the report carried.
        record.bQualityBad = m_rttBad ? 1 : 0;
        m_state = record;
        state = m_state;
    }
    IAVQosStateCallback* callback = m_stateCallback.load(std::memory_order_acquire);
    int bitrate = 0;
    int frameRate = 0;
    bool haveEncodeParam = false;
    if (callback)
    {
        callback->OnQosState(state, fromId, fromParam);
        if (m_mediaType == kMediaVideo && callback->GetEncodeParam(&bitrate, &frameRate) == 0)
        {
            haveEncodeParam = true;
            // Stored before OnReport below, because a parameter change made there reaches
            // OnFECParam, which chooses its cap by this value.
            m_encodeBitrate.store(bitrate, std::memory_order_relaxed);
        }
    }

    WBASELIB::WAutoLock guard(&m_lock);
    if (haveEncodeParam)
        m_adjust.SetEncodeBitrate(bitrate > 0 ? static_cast<uint32_t>(bitrate) : 0);
    // The adjuster gets the smoothed round trip instead of the single sample, so a report without
    // one still brings it the last known value. The record keeps the raw figure.
    AVQosState forAdjust = record;
    forAdjust.uiRtt = m_rtt.Smoothed();
    m_adjust.OnReport(forAdjust, reportSeq);

    const uint32_t now = m_clock->Now();
    const uint32_t elapsed = TickElapsed(now, m_reportTime);
    m_reportTime = now;
    uint32_t frameRate1 = 0, mediaBitrate = 0, sentRate = 0, retransRate = 0;
    // Two reports within one clock tick leave the rates at 0 instead of dividing by zero.
    if (elapsed != 0)
    {
        frameRate1 = static_cast<uint32_t>(uint64_t{m_frames} * 1000 / elapsed);
        // This rate is in bits per second, while the sent and retransmission rates are in
        // kilobits: 125000 bytes in 1000 ms give 1000000 here, but 1000 with the factor 8 used for
        // those.
        mediaBitrate = static_cast<uint32_t>(m_bytesWritten * 8000 / elapsed);
        sentRate = static_cast<uint32_t>(m_bytesProduced * 8 / elapsed);
        retransRate = static_cast<uint32_t>(m_bytesRetrans * 8 / elapsed);
    }
    // Each report moves the published bitrate an eighth of the way to the new value: from 0, a
    // steady 1000000 gives 125000, then 234375. The manager compares this figure to find the top
    // video sender.
    const uint32_t smoothed =
        static_cast<uint32_t>((7 * uint64_t{m_sendBitrate.load(std::memory_order_relaxed)} + mediaBitrate) / 8);
    m_sendBitrate.store(smoothed, std::memory_order_relaxed);
    m_frames = 0;
    m_bytesWritten = 0;
    m_bytesProduced = 0;
    m_bytesRetrans = 0;

    // The order is a contract with WriteStatsRecord, which reads these by index; a value inserted
    // in the middle would shift the fields after it.
    const uint32_t values[13] = {frameRate1,           sentRate,           mediaBitrate,
                                 record.uiRecvRate,    record.uiLossRate,  record.uiFecLossRate,
                                 record.uiLostDuration, record.uiDownCount, record.uiDownOverload,
                                 record.uiDownLossRate, record.uiDownFecLossRate,
                                 record.uiDownLostDuration, m_nack ? retransRate : 0};
    m_sums.Add(values);
    if (m_sums.Full())
    {
        WriteStatsRecord(fromId, fromParam, elapsed, hadRtt);
        m_sums.Clear();
    }
}

// Called under m_lock once the sums are full, just before they are cleared. The ids written are
// those of the receiver whose report completed the set, not this client's own.
void CAVQosClientS::WriteStatsRecord(const char* fromId, const char* fromParam, uint32_t elapsed,
                                     bool hadRtt)
{
    const bool audio = m_mediaType == kMediaAudio;
    Kestrune::LogJson record;
    record.StartObject();
    record.AddString("title", audio ? "cliaudsnd" : "clividsnd");
    record.AddUInt("stmid", GetStreamID());
    record.AddString("recordType", "NetInfo");
    record.AddString("channelId", IdText(fromId));
    record.AddString("sessionId", IdText(fromParam));
    record.AddString("protocol", "udp");
    record.AddString("mediaDir", "S");
    record.AddUInt("FPS", m_sums.Mean(0));
    // An estimate: the last interval times the number of reports, so uneven intervals are not
    // added up exactly.
    record.AddUInt("staTime", elapsed * StatsSums<13>::kReportsPerRecord);
    record.AddString("mediaType", audio ? "audio" : "video");
    record.AddUInt("bitRate", m_sums.Mean(1));
    // The sum is in bits per second over six reports, so 6000 is 6 for the mean times 1000 for
    // kilobits: six times 1200000 gives 1200.
    record.AddUInt("mBitRate", static_cast<uint32_t>(m_sums.sum[2] / 6000));
    record.AddUInt("rBitRate", m_sums.Mean(3));
    record.AddUInt("plr", m_sums.Mean(4));
    record.AddUInt("fplr", m_sums.Mean(5));
    record.AddUInt("qosplr", m_sums.Mean(5));
    record.AddUInt("pld", m_sums.Mean(6));
    record.AddUInt("bc", m_sums.Mean(7));
    record.AddUInt("bovr", m_sums.Mean(8));
    record.AddUInt("bplr", m_sums.Mean(9));
    record.AddUInt("bfplr", m_sums.Mean(10));
    record.AddUInt("bqosplr", m_sums.Mean(10));
    record.AddUInt("bpld", m_sums.Mean(11));
    // Left out when the completing report carried no round trip, even if an older smoothed value
    // exists.
    if (hadRtt)
        record.AddUInt("rtt", m_rtt.Smoothed());
    if (m_nack)
        record.AddUInt("nackBitRate", m_sums.Mean(12));
    char scale[32];
    std::snprintf(scale, sizeof(scale), "%.3f", m_adjust.GetScale());
    record.AddString("RScale", scale);
    record.EndObject();
    EmitStatsRecord(record);
}

void CAVQosClientS::OnResolutionMsg(uint32_t width, uint32_t height, const char* fromId,
                                    const char* fromParam)
{
    if (IAVQosStateCallback* callback = m_stateCallback.load(std::memory_order_acquire))
        callback->OnResolutionRequest(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                      fromId, fromParam);
}

// Looks the requested units up under m_lock and sends them after releasing it. The whole request
// is ignored while NACK is off or the round trip is judged bad.
void CAVQosClientS::OnNackMsg(const NackEntry* entries, uint32_t count, const char*, const char*)
{
    if (!entries || count == 0)
        return;
    // Copies of the kept units, sent once the lock is released.
    std::vector<std::vector<uint8_t>> resend;
    uint32_t k = 0;
    uint32_t r = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_nack || m_rttBad)
            return;
        k = m_encoder.GetK();
        r = m_encoder.GetR();
        for (uint32_t e = 0; e < count; ++e)
        {
            for (uint32_t i = 0; i < 16; ++i)
            {
                if (!(entries[e].mask & (1u << i)))
                    continue;
                FecRetransStore::Unit unit;
                // Bit i of the mask asks for unit i of the group. Group 3 with mask 5 asks for
                // keys 96 and 98. The key is cut to 16 bits, so keys repeat after 2048 groups. A
                // unit the store no longer has is skipped without an answer.
                const uint16_t key = static_cast<uint16_t>(entries[e].groupSeq * 32 + i);
                if (!m_encoder.GetStoredUnit(key, &unit) || !unit.data || unit.length == 0)
                    continue;
                m_bytesRetrans += unit.length;
                resend.emplace_back(unit.data, unit.data + unit.length);
            }
        }
    }
    for (const auto& unit : resend)
    {
        // Each unit goes out alone under a fresh sequence number, so the receiver's loss count
        // sees a new datagram, not a late old one.
        m_parser.WriteDataUnit(m_mediaType, k, r, NextSeq(), unit.data(), 1,
                               static_cast<uint32_t>(unit.size()), m_channelId.c_str(),
                               m_sessionId.c_str());
    }
    m_retransUnits.fetch_add(static_cast<uint32_t>(resend.size()), std::memory_order_relaxed);
}

// A probe is answered at once; an echo gives a sample for the smoothed round trip. The echo does
// not touch m_rttBad, which changes with receiver reports only.
void CAVQosClientS::OnRttMsg(const uint8_t* body, const char* fromId, const char* fromParam)
{
    if (!body)
        return;
    if (body[0] == kRttEcho)
    {
        AVQOS_LOG("WAR!!!  CAVQosServer::OnRttMsg ");
        // The four bytes after the type hold the sending time, little-endian, and are compared
        // with this client's clock.
        const uint32_t sample = TickElapsed(m_clock->Now(), GetLE32(body + 1));
        WBASELIB::WAutoLock guard(&m_lock);
        // A round trip shorter than one tick counts as 1, since 0 means no measurement elsewhere,
        // as in uiRtt.
        m_rtt.Update(sample != 0 ? sample : 1);
    }
    else if (body[0] == kRttProbe)
    {
        uint8_t echo[kRttBodyLen];
        // Only the type byte changes. The prober's timestamp returns untouched, so it can measure
        // with its own clock and the two ends need no common time.
        std::copy(body, body + kRttBodyLen, echo);
        echo[0] = kRttEcho;
        m_parser.WriteRttMsg(echo, fromId, fromParam);
    }
}

void CAVQosClientS::OnCfgMsg(const uint8_t*, const char*, const char*)
{
    AVQOS_LOG("Recv config message!!!!!");
}

// Gives the state of the latest report, with the quality flag set here. A null pointer is accepted
// and also answered with S_OK.
HRESULT CAVQosClientS::GetQosState(AVQosState* state)
{
    if (state)
    {
        WBASELIB::WAutoLock guard(&m_lock);
        *state = m_state;
    }
    return S_OK;
}

HRESULT CAVQosClientS::SetFEC(bool automatic, uint32_t k, uint32_t r)
{
    AVQOS_LOG("INF:CAVQosClientS::SetFEC stmid[%d] type[%d] to[%s %s] autofec[%d]\t\tk[%d] r[%d].\n",
              GetStreamID(), m_mediaType, m_channelId.c_str(), m_sessionId.c_str(),
              automatic ? 1 : 0, k, r);
    // Refreshed outside m_lock, as in WriteSample, because the adjuster may answer SetFEC with a
    // call to OnFECParam.
    if (m_mediaType == kMediaVideo)
        RefreshEncodeParam();
    WBASELIB::WAutoLock guard(&m_lock);
    m_adjust.SetFEC(automatic, k, r);
    return S_OK;
}

// The packer belongs to m_writeLock and the encoder to m_lock. The two are taken one after the
// other, so a frame being written finishes before the packer's id changes.
void CAVQosClientS::SetStreamID(uint32_t streamId)
{
    m_streamId.store(streamId, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> writer(m_writeLock);
        m_packer.SetStreamID(streamId);
    }
    WBASELIB::WAutoLock guard(&m_lock);
    m_encoder.SetStreamID(streamId);
}

// The switch has to reach three places together: the check in OnNackMsg, the encoder's keeping of
// sent units and the adjuster's calculation.
void CAVQosClientS::SetNackParam(bool enable)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_nack = enable;
        m_encoder.SetRetransmit(enable);
        m_adjust.SetNack(enable);
    }
    AVQOS_LOG("INF::CAVQosClientS::SetNackParam NACK enable[%d] media type %d", enable ? 1 : 0,
              m_mediaType);
}

// The manager calls this with its send-list lock held, so the callback runs under that lock too.
void CAVQosClientS::RequestReduce(uint32_t arg1, uint32_t arg2)
{
    if (IAVQosStateCallback* callback = m_stateCallback.load(std::memory_order_acquire))
        callback->OnRequestReduce(arg1, arg2);
}

void CAVQosClientS::SendCfgMsg(const uint8_t* body)
{
    m_parser.WriteCfgMsg(body, m_channelId.c_str(), m_sessionId.c_str());
}

uint32_t CAVQosClientS::GetSmoothedRtt()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_rtt.Smoothed();
}

bool CAVQosClientS::IsRttBad()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_rttBad;
}

// All three are read under one lock and so belong to the same setting; a null pointer skips its
// value.
void CAVQosClientS::GetFecParam(uint32_t* k, uint32_t* r, uint32_t* frameLen)
{
    WBASELIB::WAutoLock guard(&m_lock);
    if (k)
        *k = m_encoder.GetK();
    if (r)
        *r = m_encoder.GetR();
    if (frameLen)
        *frameLen = m_encoder.GetFrameLen();
}

} // namespace avqos_transfer
