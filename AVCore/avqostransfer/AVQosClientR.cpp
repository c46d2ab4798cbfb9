// The receive-side QoS client.
#include "avqostransfer/AVQosClientR.h"

#include "avqostransfer/QosByteOrder.h"
#include "avqostransfer/QosLog.h"
#include "avqostransfer/packing/FramePacker.h"

#include <algorithm>
#include <cstring>

namespace avqos_transfer {

namespace {
// Above this receive rate a unit's neighbours arrive soon enough to wait two groups before
// asking for it.
constexpr uint32_t kFastStreamRate = 200000;

// Copies at most size - 1 bytes and always terminates, so a short buffer gets a cut text
// rather than an unterminated one.
void CopyText(char* out, uint32_t size, const std::string& text)
{
    // With a size of 1 only the terminator is written; with 0 there is no room even for that.
    if (!out || size == 0)
        return;
    // A 40-character id in a 16-byte buffer is cut to 15 characters, with the terminator at index
    // 15.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
} // namespace

// A null clock selects the system clock. m_lostState is built from m_clock, so m_clock has to stay
// declared before it.
CAVQosClientR::CAVQosClientR(uint8_t mediaType, const char* channelId, const char* sessionId,
                             const IQosClock* clock)
    : m_mediaType(mediaType),
      m_channelId(IdText(channelId)),
      m_sessionId(IdText(sessionId)),
      m_clock(clock ? clock : &SystemQosClock()),
      m_lostState(m_clock)
{
    // The decoder, unpacker and parser keep a pointer to this object, so it must stay at one
    // address while they can call it.
    m_decoder.SetCallback(this);
    m_decoder.SetClock(m_clock);
    // An audio frame is one FEC frame: the frames after a lost one play while it is repaired,
    // and the player drops it should it come too late. Video frames span FEC frames and need
    // them in order.
    m_decoder.SetDeliverOnArrival(mediaType == kMediaAudio);
    m_unpacker.SetCallback(this);
    m_lastNackPass = m_clock->Now();
    m_parser.SetMsgProcessor(this);
    SetNackParam(true);
}

// Other threads must have finished with the client by now, since its members, the lock included,
// go right after this.
CAVQosClientR::~CAVQosClientR()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_decoder.SetCallback(nullptr);
    m_unpacker.SetCallback(nullptr);
    m_parser.SetMsgCallback(nullptr);
    m_pending.clear();
}

// Both callbacks are borrowed, not owned. Without a sample callback, completed frames are still
// counted but not queued.
void CAVQosClientR::SetCallback(IAVQosMsgCallback* msgCallback, IAVQosSampleCallback* sampleCallback)
{
    m_msgCallback.store(msgCallback, std::memory_order_release);
    m_sampleCallback.store(sampleCallback, std::memory_order_release);
    m_parser.SetMsgCallback(msgCallback);
}

// Parsing leads to OnDataUnit, which queues completed frames under m_lock; they are handed out
// here after the lock is released, so a sample callback can call back into the client. The answer
// is S_OK whatever the parser made of the data.
HRESULT CAVQosClientR::OnRecvData(const uint8_t* data, uint32_t length)
{
    m_parser.Parse(data, length, m_channelId.c_str(), m_sessionId.c_str());
    DeliverPending();
    // New data can make a report due or arm a stall request, so the listener gets a freshly
    // computed wait.
    if (IQosWorkListener* listener = m_workListener.load(std::memory_order_acquire))
        listener->OnWorkDue(NextWorkInMs());
    return S_OK;
}

HRESULT CAVQosClientR::OnRecvMsg(const uint8_t* data, uint32_t length)
{
    return OnRecvData(data, length);
}

bool CAVQosClientR::OnDataUnit(uint32_t k, uint32_t r, uint16_t seq, const uint8_t* units,
                               uint32_t count, uint32_t unitLength, const char* fromId,
                               const char* fromParam)
{
    // A unit shorter than its header would make the subtraction in SetFECParam's last argument
    // wrap to a huge length.
    if (unitLength < kFecUnitHeader || unitLength > kMaxFecUnitLen)
    {
        AVQOS_LOG("ERR:CAVQosClientR::OnDataUnit stmid[%d] Recieved Invalid FrameLen = %d,\t\t\t\t"
                  "Frames = %d,FromID = %s,FromParam = %s.\n",
                  GetStreamID(), unitLength, count, IdText(fromId), IdText(fromParam));
        return false;
    }
    // Collected under the lock but sent after it, so no network write happens while m_lock is
    // held.
    std::vector<NackEntry> nacks;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // The first packet starts the report interval, so idle time before the stream does not
        // dilute the first rates. The test must come before OnReceivePacket records the packet.
        if (!m_lostState.SeenAny())
            m_reportTime = m_clock->Now();
        // One packet counts once for loss but with all its units for rate: 3 units of 400 bytes
        // add 1200.
        m_lostState.OnReceivePacket(seq, count * unitLength);
        m_lastUnitAt = m_clock->Now();
        // Data has arrived again, so the next silence may ask anew.
        m_stallAsked = false;
        // The decoder is built for up to k parity units, so a change of r alone keeps its
        // window.
        if (!m_decoder.SetFECParam(k, r, k, unitLength - kFecUnitHeader))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            m_decoder.Write(units + i * unitLength, unitLength);
            if (m_nack)
                TakeNackList(nacks);
        }
    }
    SendNacks(nacks);
    return true;
}

// Needs m_lock, as the scratch list is shared. It appends, so OnPeriodic can gather a timeout pass
// and a stall request into one list.
void CAVQosClientR::TakeNackList(std::vector<NackEntry>& out)
{
    m_decoder.GetNackList(m_nackScratch);
    for (uint32_t packed : m_nackScratch)
        out.push_back(UnpackNack(packed));
}

// An empty list sends nothing. If p entries fit a request, p + 1 entries go out as one request of
// p and one of 1. The division allows one byte for the count and four per entry.
void CAVQosClientR::SendNacks(const std::vector<NackEntry>& entries)
{
    // A request carries at most 255 entries (one count byte) and stays below 1400 bytes.
    constexpr size_t kPerRequest = (kMaxUnitPayload - 1) / 4;
    for (size_t at = 0; at < entries.size(); at += kPerRequest)
    {
        const size_t n = std::min(kPerRequest, entries.size() - at);
        m_parser.WriteNackRequest(entries.data() + at, static_cast<uint32_t>(n),
                                  m_channelId.c_str(), m_sessionId.c_str());
    }
}

// Runs inside decoder calls with m_lock held. An audio FEC frame is already a whole sample and is
// counted here; video passes through the unpacker and is counted in OnUnpackFrame, so no frame
// counts twice.
void CAVQosClientR::OnFecFrame(const uint8_t* frame, uint32_t length, uint32_t, uint32_t)
{
    if (m_mediaType == kMediaAudio)
    {
        ++m_frames;
        m_bytes += length;
        QueueFrame(frame, length);
    }
    else
    {
        m_unpacker.WriteFrame(frame, length);
    }
}

void CAVQosClientR::OnUnpackFrame(bool, const uint8_t* data, uint32_t length)
{
    ++m_frames;
    m_bytes += length;
    QueueFrame(data, length);
}

// Needs m_lock. The bytes are copied because delivery happens later, when the decoder or unpacker
// may have reused its buffer.
void CAVQosClientR::QueueFrame(const uint8_t* data, uint32_t length)
{
    if (!m_sampleCallback.load(std::memory_order_acquire))
        return;
    m_pending.push_back(Frame{std::vector<uint8_t>(data, data + length)});
}

// Must be called without m_lock. One thread delivers at a time; a callback that re-enters finds
// m_delivering set and returns, and the outer loop picks up what it queued.
void CAVQosClientR::DeliverPending()
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Another thread is delivering: it takes these frames after its own, keeping order.
        if (m_delivering || m_pending.empty())
            return;
        m_delivering = true;
    }
    std::vector<Frame> batch;
    for (;;)
    {
        batch.clear();
        {
            WBASELIB::WAutoLock guard(&m_lock);
            // The empty test and the clearing of m_delivering share one lock hold. Were they
            // apart, a frame queued in between would wait until the next delivery.
            if (m_pending.empty())
            {
                m_delivering = false;
                return;
            }
            // The batch was cleared first, so m_pending gets an empty vector back, with its
            // capacity reused.
            batch.swap(m_pending);
        }
        // Read once per batch: a callback replaced meanwhile may still receive the rest of this
        // batch, so it has to outlive that.
        IAVQosSampleCallback* callback = m_sampleCallback.load(std::memory_order_acquire);
        for (const Frame& frame : batch)
        {
            if (!callback)
                break;
            const auto length = static_cast<uint32_t>(frame.data.size());
            if (m_mediaType == kMediaAudio)
                callback->OnAudioSample(frame.data.data(), length, m_channelId.c_str(),
                                        m_sessionId.c_str());
            else
                callback->OnVideoSample(frame.data.data(), length, m_channelId.c_str(),
                                        m_sessionId.c_str());
        }
    }
}

// No length is passed, so body must hold kRttBodyLen bytes: a kind byte, then the probing side's
// tick.
void CAVQosClientR::OnRttMsg(const uint8_t* body, const char* fromId, const char* fromParam)
{
    if (!body)
        return;
    if (body[0] == kRttEcho)
    {
        const uint32_t elapsed = TickElapsed(m_clock->Now(), GetLE32(body + 1));
        // Zero stands for no measurement in m_smoothedRtt, so an echo within the same tick counts
        // as 1 ms.
        const uint32_t sample = elapsed != 0 ? elapsed : 1;
        WBASELIB::WAutoLock guard(&m_lock);
        m_rttValid = true;
        m_lastRtt = sample;
        // The first sample is taken whole, later ones weigh one eighth: 80 ms smoothed and a
        // sample of 160 give (160 + 560) / 8 = 90.
        m_smoothedRtt = m_smoothedRtt == 0 ? sample : (sample + 7 * m_smoothedRtt) / 8;
        m_decoder.SetRtt(m_smoothedRtt);
    }
    else if (body[0] == kRttProbe)
    {
        uint8_t echo[kRttBodyLen];
        std::memcpy(echo, body, kRttBodyLen);
        // Only the kind changes; the tick goes back untouched, so the prober subtracts its own
        // clock's values and the two clocks need not agree.
        echo[0] = kRttEcho;
        m_parser.WriteRttMsg(echo, fromId, fromParam);
    }
}

void CAVQosClientR::OnCfgMsg(const uint8_t*, const char*, const char*)
{
    AVQOS_LOG("Recv config message!!!!!");
}

// Must be called without m_lock: Report and DeliverPending take it themselves, and the sends come
// after the block below releases it.
void CAVQosClientR::OnPeriodic()
{
    const uint32_t now = m_clock->Now();
    Report(now);

    bool probe = false;
    std::vector<NackEntry> nacks;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (TickElapsed(now, m_lastProbe) >= kProbeIntervalMs)
        {
            m_lastProbe = now;
            probe = true;
        }
        // The smoothed RTT is 0 until the first echo, which passes this limit, so repair works
        // before any measurement.
        if (m_nack && m_smoothedRtt <= kMaxRttForNack &&
            TickElapsed(now, m_lastNackPass) >= kNackPassMs)
        {
            m_decoder.CheckNackTimeout(m_smoothedRtt);
            TakeNackList(nacks);
            m_lastNackPass = now;
        }
        // Gaps normally show when later units arrive. When the stream falls silent none do, so the
        // tail is asked for once, until OnDataUnit clears m_stallAsked.
        if (StallNackArmed() && TickElapsed(now, m_lastUnitAt) >= kStallNackMs)
        {
            m_stallAsked = true;
            // The rest of the frame comes in continuation segments, one per unit.
            const uint32_t room = m_decoder.GetFrameLen() - kContSegHeader;
            // Rounds up to whole units: with room 1000, 2500 missing bytes ask for 3, and 0 ask
            // for none. StallNackArmed has ensured that room is above zero.
            m_decoder.NackStalled((m_unpacker.MissingBytes() + room - 1) / room);
            TakeNackList(nacks);
        }
    }
    if (probe)
    {
        uint8_t body[kRttBodyLen];
        body[0] = kRttProbe;
        PutLE32(body + 1, now);
        m_parser.WriteRttMsg(body, m_channelId.c_str(), m_sessionId.c_str());
    }
    SendNacks(nacks);
    // Groups given up by the NACK pass may have released frames behind them.
    DeliverPending();
}

// Answers the shortest wait among the pending jobs, 0 if one is due, and at most the probe
// interval. The conditions must match those in OnPeriodic and Report, or it would keep announcing
// work they then decline.
uint32_t CAVQosClientR::NextWorkInMs()
{
    const uint32_t now = m_clock->Now();
    const auto left = [now](uint32_t since, uint32_t interval) {
        const uint32_t elapsed = TickElapsed(now, since);
        // Overdue work gives 0 instead of wrapping: 130 ms elapsed of 100 is 0, 30 of 100 is 70.
        return elapsed >= interval ? 0u : interval - elapsed;
    };
    WBASELIB::WAutoLock guard(&m_lock);
    uint32_t next = left(m_lastProbe, kProbeIntervalMs);
    // Below the report's minimum of units the next datagram, not the time, makes it due.
    if (m_lostState.SeenAny() && m_lostState.ExpectedCount() >= kMinExpectedForReport)
        next = std::min(next, left(m_reportTime, kReportIntervalMs));
    // A pass without requests out finds nothing to repeat or give up.
    if (m_nack && m_smoothedRtt <= kMaxRttForNack && m_decoder.TimedNackCount() > 0)
        next = std::min(next, left(m_lastNackPass, kNackPassMs));
    if (StallNackArmed())
        next = std::min(next, left(m_lastUnitAt, kStallNackMs));
    return next;
}

// Needs m_lock. Armed only while something is incomplete: a partly unpacked frame, or data the
// decoder still holds back. The frame length test also keeps the unit count in OnPeriodic from
// dividing by zero or wrapping.
bool CAVQosClientR::StallNackArmed() const
{
    return m_nack && m_smoothedRtt <= kMaxRttForNack && !m_stallAsked &&
           m_decoder.GetFrameLen() > kContSegHeader &&
           (m_unpacker.MissingBytes() > 0 || m_decoder.HoldsUndelivered());
}

void CAVQosClientR::Report(uint32_t now)
{
    AVQosState state;
    uint16_t seq = 0;
    uint32_t flags = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // A slow stream keeps its interval open until enough units were expected for a meaningful
        // loss rate. The time test also keeps elapsed above zero for the divisions below.
        if (!m_lostState.SeenAny() || TickElapsed(now, m_reportTime) < kReportIntervalMs ||
            m_lostState.ExpectedCount() < kMinExpectedForReport)
            return;
        const uint32_t elapsed = TickElapsed(now, m_reportTime);
        m_state = AVQosState();
        m_lostState.GetState(&m_state);
        const FecLostStat lost = m_decoder.GetLostStat();
        m_state.uiFecLossRate = lost.lossAfter;
        m_state.uiRtt = m_lastRtt;
        m_decoder.SetNackDelay(m_state.uiRecvRate > kFastStreamRate ? 2 : 1);

        // Audio counts what FEC left unrestored; video counts the unpacker's new errors since the
        // last report, as its error count is cumulative.
        uint32_t badFrames = lost.unrestored;
        if (m_mediaType != kMediaAudio)
        {
            badFrames = m_unpacker.GetErrorCount() - m_unpackErrorsAtReport;
            m_unpackErrorsAtReport = m_unpacker.GetErrorCount();
        }
        // 60 frames in 2000 ms give 30. The product is 64-bit so that it cannot overflow.
        const uint32_t frameRate =
            static_cast<uint32_t>(uint64_t{m_frames - m_framesAtReport} * 1000 / elapsed);
        // Bits per millisecond equal kbit/s: 250000 bytes in 2000 ms give 1000.
        const uint32_t deliveredRate = static_cast<uint32_t>((m_bytes - m_bytesAtReport) * 8 / elapsed);
        m_framesAtReport = m_frames;
        m_bytesAtReport = m_bytes;

        // WriteStatsRecord reads the means by position, so a change of order here needs the same
        // change there.
        const uint32_t values[9] = {frameRate,       m_state.uiRecvRate,    deliveredRate,
                                    m_state.uiLossRate, lost.lossBefore,    m_state.uiFecLossRate,
                                    lost.unrestored, m_state.uiLostDuration, badFrames};
        m_sums.Add(values);
        seq = m_reportSeq;
        if (m_sums.Full())
        {
            WriteStatsRecord(seq, elapsed);
            m_sums.Clear();
        }
        // Copied so that the report can be sent after the lock is released.
        state = m_state;
        flags = m_rttValid ? kReportHasRtt : 0;
        ++m_reportSeq;
        m_reportTime = now;
    }
    m_parser.WriteQosReport(state, seq, m_channelId.c_str(), m_sessionId.c_str(), flags);
}

// Needs m_lock, for m_sums and the RTT fields.
void CAVQosClientR::WriteStatsRecord(uint16_t seq, uint32_t elapsed)
{
    const bool audio = m_mediaType == kMediaAudio;
    Kestrune::LogJson record;
    record.StartObject();
    record.AddString("title", audio ? "cliaudrcv" : "clividrcv");
    record.AddUInt("stmid", GetStreamID());
    record.AddString("recordType", "NetInfo");
    record.AddString("channelId", m_channelId.c_str());
    record.AddString("sessionId", m_sessionId.c_str());
    record.AddString("protocol", "udp");
    record.AddString("mediaDir", "R");
    record.AddUInt("seqnum", seq);
    // The time covered is taken as the latest interval times the reports per record, not summed
    // from the individual intervals.
    record.AddUInt("staTime", elapsed * StatsSums<9>::kReportsPerRecord);
    record.AddString("mediaType", audio ? "audio" : "video");
    record.AddUInt("FPS", m_sums.Mean(0));
    record.AddUInt("bitRate", m_sums.Mean(1));
    record.AddUInt("mBitRate", m_sums.Mean(2));
    record.AddUInt("plr", m_sums.Mean(3));
    if (m_nack)
        record.AddUInt("nackplr", m_sums.Mean(4));
    record.AddUInt("fplr", m_sums.Mean(5));
    record.AddUInt("qosplr", m_sums.Mean(5));
    record.AddUInt("fplc", m_sums.Mean(6));
    record.AddUInt("pld", m_sums.Mean(7));
    record.AddUInt("badfr", m_sums.Mean(8));
    // Left out until an echo has arrived, so a missing measurement is not read as 0 ms. This is
    // the smoothed value, while the report carries the last sample.
    if (m_rttValid)
        record.AddUInt("rtt", m_smoothedRtt);
    record.EndObject();
    EmitStatsRecord(record);
}

// Gives the snapshot taken at the last report, not live figures; before the first report it holds
// initial values.
HRESULT CAVQosClientR::GetQosState(AVQosState* state)
{
    if (!state)
        return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    *state = m_state;
    return S_OK;
}

HRESULT CAVQosClientR::GetChannelInfo(int* mediaType, char* channelId, uint32_t channelIdSize,
                                      char* sessionId, uint32_t sessionIdSize)
{
    if (mediaType)
        *mediaType = m_mediaType;
    CopyText(channelId, channelIdSize, m_channelId);
    CopyText(sessionId, sessionIdSize, m_sessionId);
    return S_OK;
}

HRESULT CAVQosClientR::RequestResolution(uint32_t width, uint32_t height)
{
    m_parser.WriteResolutionMsg(width, height, m_channelId.c_str(), m_sessionId.c_str());
    return S_OK;
}

// The id is atomic because log lines read it without m_lock.
void CAVQosClientR::SetStreamID(uint32_t streamId)
{
    m_streamId.store(streamId, std::memory_order_relaxed);
    m_lostState.SetStreamID(streamId);
    WBASELIB::WAutoLock guard(&m_lock);
    m_unpacker.SetStreamID(streamId);
    m_decoder.SetStreamID(streamId);
}

// Switching off stops the gathering in OnDataUnit as well as the timeout pass and stall request in
// OnPeriodic. The constructor calls this, so NACK starts enabled.
void CAVQosClientR::SetNackParam(bool enable)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_nack = enable;
        m_decoder.SetNack(enable);
    }
    AVQOS_LOG("INF::CAVQosClientR::SetNackParam NACK enable[%d] media type %d,stmid[%d]",
              enable ? 1 : 0, m_mediaType, GetStreamID());
}

uint32_t CAVQosClientR::GetSmoothedRtt()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_smoothedRtt;
}

// The number the next report will carry, as Report raises it after use.
uint16_t CAVQosClientR::GetReportSeq()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_reportSeq;
}

// Counts completed frames before they are queued, so it includes those still pending and those
// dropped for want of a callback.
uint32_t CAVQosClientR::GetFramesDelivered()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return m_frames;
}

} // namespace avqos_transfer
