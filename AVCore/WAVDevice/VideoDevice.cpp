// The video device component: construction, demand-driven capture, parameter custody, the sink
// fan-out and the events. The plain forwarding to the capture object and the local previews are
// in VideoDeviceForward.cpp.
#include "WAVDevice/VideoDevice.h"

#include "WAVDevice/GlobalDeviceManager.h"

#include "WVideo/WVideo.h"
#include "log/Log.h"

#include <algorithm>
#include <cstdlib>

namespace av_device {

namespace {

// Every start and every parameter change runs the encoder in average-bitrate mode.
Video_CapEnc_Param Normalised(const Video_CapEnc_Param& param)
{
    // Changes a copy, so the caller's record keeps the mode it came with.
    Video_CapEnc_Param copy = param;
    copy.encParam.nEncoderMode = 1;
    return copy;
}

// With this key set, setting parameters on an idle device starts capture.
bool SetParamStartsCapture()
{
    auto config = WVideo_GetConfigCenter();
    bool value = false;
    // False when there is no configuration centre, when the key cannot be read, and when it is set
    // to false.
    return config && config->GetBool("avcore.video.capture.a2", &value) && value;
}

} // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVideoDevice::CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr)
{
    KES_LOGT("Call Interface CVideoDevice::CreateInstance\n");
    // A caller without a result pointer gets no object.
    if (!hr)
        return nullptr;
    *hr = S_OK;
    return new CVideoDevice(outer, framework);
}

CVideoDevice::CVideoDevice(IUnknown* outer, IUnknown* framework) : CFrameUnknown("VideoDevice", outer, framework)
{
    KES_LOGT("INF:Construction VideoDevice Component.\n");
    m_pManager = CGlobalDeviceManager::GetInstance();
    if (m_pManager)
    {
        // This reference is held until the destructor. Without a manager the object still exists,
        // but InternalStartCapture answers E_FAIL.
        m_pManager->AddRef();
        m_nStreamId = CGlobalDeviceManager::GenerateID();
    }
    else
        KES_LOGT("ERR:Construction VideoDevice Component DeviceManager is NULL.\n");
    JoinFrameExit();
    KES_LOGT("INF:Construction VideoDevice Component success, stmid[%d]!.\n", m_nStreamId);
}

CVideoDevice::~CVideoDevice()
{
    KES_LOGT("INF:Destruction VideoDevice Component stmid[%d].\n", m_nStreamId);
    // Capture stops first because it feeds both the previews and the sinks. The manager is
    // released last, since StopCapture gives the capture object back to it.
    StopCapture();
    m_renders.DestroyAll();
    m_sinks.Clear();
    if (m_pManager)
        m_pManager->Release();
}

// Does the first part of the destructor's work early. The destructor repeats it, which is harmless
// for capture: StopCapture returns at once when none is running.
void CVideoDevice::OnFrameExit()
{
    StopCapture();
    m_renders.DestroyAll();
}

HRESULT CVideoDevice::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The casts matter: with several interface bases each has its own address inside the object,
    // and a bare this stored through a void pointer could be used with the wrong method table.
    if (iid == IID_IVideoRenderManager)
        return GetInterface(static_cast<IVideoRenderManager*>(this), out);
    if (iid == IID_IVideoDevice)
        return GetInterface(static_cast<IVideoDevice*>(this), out);
    if (iid == IID_IVideoEncSource)
        return GetInterface(static_cast<IVideoEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Copies the record under the lock and calls the handler outside it, so a handler may call
// SetEventNotify without blocking itself. An event already copied still goes to the previous
// handler.
void CVideoDevice::RaiseEvent(uint32_t code, uint64_t wParam)
{
    WBASE_NOTIFY notify;
    {
        std::lock_guard lock(m_notifyMutex);
        notify = m_notify;
    }
    if (notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !notify.pfnNotify)
        return;
    // The event code travels in a pointer-sized argument; it is a number and must not be
    // dereferenced.
    notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(code)), wParam, 0,
                     notify.pUserData);
}

HRESULT CVideoDevice::SetEventNotify(const WBASE_NOTIFY* notify)
{
    KES_LOGT("Call Interface CVideoDevice::SetEventNotify stmid[%d] pNotify[%p]\n", m_nStreamId,
             static_cast<const void*>(notify));
    // Null is refused and so does not unregister. A record with another mode or a null function
    // silences the events.
    if (!notify)
        return E_FAIL;
    std::lock_guard lock(m_notifyMutex);
    m_notify = *notify;
    return S_OK;
}

HRESULT CVideoDevice::StartCapture(const Video_CapEnc_Param* param)
{
    KES_LOGT("Call Interface CVideoDevice::StartCapture stmid[%d]\n", m_nStreamId);
    // Raised before the attempt, so a handler also hears of starts that fail or that find capture
    // running. The index is sign-extended: -1 arrives as 64 set bits.
    if (param)
        RaiseEvent(kEventCaptureStart, static_cast<uint64_t>(static_cast<int64_t>(param->capParam.nCapDevIndex)));
    const HRESULT hr = InternalStartCapture(param);
    if (FAILED(hr))
    {
        KES_LOGT("CVideoDevice::StartCapture InternalStartCapture fail, stmid[%d]!\n", m_nStreamId);
        return hr;
    }
    return S_OK;
}

HRESULT CVideoDevice::InternalStartCapture(const Video_CapEnc_Param* param)
{
    if (!param)
        return E_POINTER;
    // SetParam and SetVideoInput are called with this lock held, and SetParam takes it again, so
    // the lock must allow re-entry by its holder.
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // Starting a running device is a parameter change, so there is at most one capture object.
    if (m_pCapture)
        return SetParam(param);
    // Stored before the create, so after a failed start Enable and CheckDevice try again with
    // these parameters.
    m_param = Normalised(*param);
    if (!m_pManager)
        return E_FAIL;
    IVideoCapture* capture = nullptr;
    const HRESULT hr =
        m_pManager->CreateVideoCapture(m_nStreamId, &m_param, static_cast<IVideoDataSink*>(this), &capture);
    if (FAILED(hr) || !capture)
    {
        KES_LOGT("ERR:CVideoDevice::InternalStartCapture Create Capture Fail, stmid[%d] Enable[%d]!.\n", m_nStreamId,
                 1);
        // A manager that reports success but delivers no object counts as a failure.
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_pCapture = capture;
    if (m_bReapplyInput)
        SetVideoInput(m_param.capParam.nVideoInputIndex, m_nInputType, false);
    // The capture object is new and knows nothing of a listener set while the device was idle; it
    // gets the remembered one here.
    m_pCapture->SetAdaptationListener(m_pAdaptationListener.load());
    // Raw frames feed the previews through OnRawFrame, whether or not there are sinks for encoded
    // data.
    m_pCapture->SetRawDataCallback(this, &CVideoDevice::OnRawFrame);
    if (HasSinks())
        m_pCapture->EnableEncode(true);
    return S_OK;
}

HRESULT CVideoDevice::StopCapture()
{
    KES_LOGT("Call Interface CVideoDevice::StopCapture stmid[%d]\n", m_nStreamId);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (!m_pCapture)
        return S_OK;
    Video_CapEnc_Param live;
    m_pCapture->GetParam(&live);
    // Raised while m_deviceLock is held. The handler can call back into the device on this thread,
    // but must not wait for another thread that needs the lock.
    RaiseEvent(kEventCaptureStop, static_cast<uint64_t>(static_cast<int64_t>(live.capParam.nCapDevIndex)));
    // The event's handler may have stopped capture itself.
    if (IVideoCapture* capture = std::exchange(m_pCapture, nullptr))
    {
        // The member is already null, so a StopCapture nested in this shutdown returns at once and
        // the object is destroyed a single time.
        capture->StopCapture();
        if (m_pManager)
            m_pManager->DestroyVideoCapture(capture);
        else
            capture->Release();
    }
    return S_OK;
}

HRESULT CVideoDevice::SetParam(const Video_CapEnc_Param* param)
{
    KES_LOGT("Call Interface CVideoDevice::SetParam stmid[%d]\n", m_nStreamId);
    return InternalSetParam(param);
}

// Idle, it starts capture if the configuration key says so, else stores the record for a later
// start. Running, it rebuilds the capture object when the manager finds that the device change
// needs it, and otherwise passes the parameters on.
HRESULT CVideoDevice::InternalSetParam(const Video_CapEnc_Param* param)
{
    if (!param)
        return E_POINTER;
    const Video_CapEnc_Param next = Normalised(*param);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (!m_pCapture && SetParamStartsCapture())
    {
        KES_LOGT("InternalSetParam A2 setParam,StartCapture.");
        // Skips StartCapture, so this path raises no start event.
        return InternalStartCapture(&next);
    }
    if (!m_pCapture)
    {
        m_param = next;
        return S_OK;
    }
    KES_LOGT("INF:CVideoDevice::InternalSetParam,stmid[%d] devid[%d] input[%d] w[%d] h[%d] fr[%d]\t\t\t codec[%d] "
             "mode[%d] br[%d bps].\n",
             m_nStreamId, next.capParam.nCapDevIndex, next.capParam.nVideoInputIndex, next.capParam.nWidth,
             next.capParam.nHeight, next.capParam.nFrameRate, next.encParam.nEncoderID, next.encParam.nEncoderMode,
             next.encParam.nBitRate);
    const int32_t oldIndex = m_param.capParam.nCapDevIndex;
    const int32_t newIndex = next.capParam.nCapDevIndex;
    if (oldIndex != newIndex && m_pManager &&
        m_pManager->NeedRecreateVideoCapture(static_cast<uint32_t>(oldIndex), static_cast<uint32_t>(newIndex)))
    {
        // The stop must come first: with m_pCapture still set, the start would turn into SetParam,
        // see the same index change and end up here again without end. Listeners get a stop event
        // and a start event for the switch.
        StopCapture();
        return StartCapture(&next);
    }
    // Remembered even if the capture object then rejects it, so the next index comparison and the
    // next start use this record.
    m_param = next;
    return m_pCapture->SetParam(&m_param);
}

HRESULT CVideoDevice::GetParam(Video_CapEnc_Param* param)
{
    KES_LOGT("Call Interface CVideoDevice::GetParam stmid[%d]\n", m_nStreamId);
    if (!param)
        return E_POINTER;
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (m_pCapture)
        return m_pCapture->GetParam(param);
    *param = m_param;
    // The stored record has been filled in although the code is a failure: E_FAIL here tells the
    // caller that no capture is running.
    return E_FAIL;
}

HRESULT CVideoDevice::Enable(bool enable)
{
    KES_LOGT("Call Interface CVideoDevice::Enable stmid[%d] bEnable[%d]\n", m_nStreamId, enable ? 1 : 0);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (enable)
    {
        // A copy, because the start event's handler runs before the start and may replace m_param.
        const Video_CapEnc_Param stored = m_param;
        StartCapture(&stored);
    }
    else
        StopCapture();
    // Reports S_OK even when the start failed; the outcome shows in GetParam, which answers E_FAIL
    // while idle.
    return S_OK;
}

bool CVideoDevice::HasSinks()
{
    return m_sinks.Count() > 0;
}

// Brings capture in line with demand, which is at least one sink or one preview. With no sinks and
// one preview it starts or keeps running; when the last of both goes it stops, even if
// StartCapture had started it directly.
HRESULT CVideoDevice::CheckDevice()
{
    WBASELIB::WAutoLock lock(&m_deviceLock);
    const bool needed = HasSinks() || m_renders.GetRenderCount() > 0;
    KES_LOGT("Call Interface CVideoDevice::CheckDevice stmid[%d] bNeed[%d] pCapture[%p]\n", m_nStreamId,
             needed ? 1 : 0, static_cast<void*>(m_pCapture));
    if (needed && !m_pCapture)
    {
        const Video_CapEnc_Param stored = m_param;
        return StartCapture(&stored);
    }
    if (!needed && m_pCapture)
        return StopCapture();
    return S_OK;
}

HRESULT CVideoDevice::AddDataSink(IVideoDataSink* sink, uint64_t userValue)
{
    KES_LOGT("Call Interface CVideoDevice::AddDataSink stmid[%d] pSink[%p]\n", m_nStreamId,
             static_cast<void*>(sink));
    // Registered before the check, so CheckDevice already counts it. A sink added twice keeps its
    // first user value, and the call still succeeds.
    m_sinks.Add(sink, userValue);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    CheckDevice();
    // Needed when capture was already running for a preview: CheckDevice then changes nothing, and
    // encoding has to be switched on here.
    if (m_pCapture && HasSinks())
        m_pCapture->EnableEncode(true);
    return S_OK;
}

HRESULT CVideoDevice::RemoveDataSink(IVideoDataSink* sink)
{
    KES_LOGT("Call Interface CVideoDevice::RemoveDataSink stmid[%d] pSink[%p]\n", m_nStreamId,
             static_cast<void*>(sink));
    // Remove may wait for a delivery in progress, so it runs before m_deviceLock is taken; a sink
    // calling the device from inside that delivery would otherwise block against this thread.
    if (!m_sinks.Remove(sink))
        return S_OK;
    WBASELIB::WAutoLock lock(&m_deviceLock);
    CheckDevice();
    // Capture can still be running here for a preview, which needs raw frames but no encoding.
    if (m_pCapture && !HasSinks())
        m_pCapture->EnableEncode(false);
    return S_OK;
}

HRESULT CVideoDevice::OnVideoData(uint64_t, const void* data, uint32_t length, bool keyFrame)
{
    // Sending switched off drops the encoded frame here, while capture, encoding and previews go
    // on.
    if (!m_bSendEnabled.load(std::memory_order_acquire))
        return S_OK;
    // Sinks get the user value they registered with, not the capture object's. No device lock is
    // taken on this path: StopCapture holds it while the capture object shuts down, and waiting
    // for it here could deadlock.
    m_sinks.ForEach([&](IVideoDataSink* sink, uint64_t userValue) {
        sink->OnVideoData(userValue, data, length, keyFrame);
    });
    return S_OK;
}

void CVideoDevice::OnRawFrame(void* user, const BitmapInfoHeader* format, const uint8_t* data, uint32_t length)
{
    // The pointer is the device itself, as given to SetRawDataCallback in InternalStartCapture.
    auto* device = static_cast<CVideoDevice*>(user);
    if (!device || !format)
        return;
    device->m_renders.WriteAll(data, length, format);
}

HRESULT CVideoDevice::SetSendEnabled(bool enabled)
{
    KES_LOGT("Call Interface CVideoDevice::SetSendEnabled stmid[%d] bEnable[%d]\n", m_nStreamId, enabled ? 1 : 0);
    // Pairs with the acquire load in OnVideoData. A frame already past that test is still
    // delivered after this returns.
    m_bSendEnabled.store(enabled, std::memory_order_release);
    return S_OK;
}

HRESULT CVideoDevice::SetAdaptationListener(IBandwidthAdaptationRangeChange* listener)
{
    KES_LOGT("Call Interface CVideoDevice::SetAdaptationListener stmid[%d] pListener[%p]\n", m_nStreamId,
             static_cast<void*>(listener));
    // Stored before the running capture is told, so a capture started at the same moment picks up
    // the new listener from the member.
    m_pAdaptationListener.store(listener);
    return WithCapture([&](IVideoCapture& c) { return c.SetAdaptationListener(listener); });
}

HRESULT CVideoDevice::NotifyLowBandwidth()
{
    KES_LOGT("Call Interface CVideoDevice::NotifyLowBandwidth stmid[%d]\n", m_nStreamId);
    // Carries the stream id, where the start and stop events carry the device index.
    RaiseEvent(kEventLowBandwidth, m_nStreamId);
    return S_OK;
}

HRESULT CVideoDevice::AdjustVideoParamByWndSize(uint32_t width, uint32_t height)
{
    // Sizes are cut to 16 bits for the log, the event and the capture object alike: 65536 becomes
    // 0.
    const auto w = static_cast<uint16_t>(width);
    const auto h = static_cast<uint16_t>(height);
    KES_LOGT("AdjustVideoParamByWndSize,wWndWidth = %d,wWndHeight = %d", w, h);
    // The record lives only for the event's call.
    uint16_t size[2] = {w, h};
    // The handler gets the address of width and height, in that order, before the capture object
    // is asked and even when none is running. It must copy them if it needs them later.
    RaiseEvent(kEventWindowSize, reinterpret_cast<uintptr_t>(size));
    return WithCapture([&](IVideoCapture& c) { return c.AdjustVideoParamByWndSize(w, h); });
}

} // namespace av_device
