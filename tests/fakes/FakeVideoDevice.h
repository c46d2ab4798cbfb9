// A camera without hardware: it emits synthetic encoded frames, each with a full video header,
// to its sinks when the test asks, and records the rate and size requests of the adaptation.
// Its cameras and inputs are the test's; with a call log attached it records the device
// operations ("VideoDevice1.StartCapture(...)") and answers the results set. It hands out its
// local preview render manager when asked for IVideoRenderManager.
#pragma once

#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoEncSource.h"
#include "avcommon/AVTransHeader.h"
#include "CallLog.h"
#include "FakeRenderManager.h"

#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

// The position in the settings' camera list is the index a caller asks by; the id is a separate
// value, reported as nDevID in the device descriptions.
struct FakeCamera
{
    int32_t id = 0;
    std::wstring name;
};

// Replaced as a whole by Configure and read without a lock, so it should be set before other
// threads use the device.
struct FakeVideoDeviceSettings
{
    std::vector<FakeCamera> cameras;
    // What the device answers for the camera count and how many descriptions it fills; -1:
    // the number of cameras (a camera unplugged between the two questions makes them differ).
    int32_t reportedCameraCount = -1;
    // Can lower the number of descriptions but not raise it above the cameras present: with two
    // cameras, 1 fills one and 5 still fills two.
    int32_t reportedDescriptions = -1;
    std::vector<std::wstring> inputs;
    // The settings window's questions (camera and input lists, parameters, sinks) are recorded
    // too, with what was passed in; an input's type is then answered as inputType, a colour as
    // -7.
    bool recordQueries = false;
    int32_t inputType = -2;
};

// Frames travel from Emit to the registered sinks, while settings and requests from the code under
// test are stored for the test to read back. Two locks divide the work: m_deliveryMutex covers a
// whole delivery and m_mutex the stored state. Where both are needed, m_deliveryMutex is taken
// first; the reverse order could deadlock with Emit.
class FakeVideoDevice : public IVideoDevice, public IVideoEncSource
{
public:
    explicit FakeVideoDevice(uint32_t streamId) : m_nStreamId(streamId) {}
    virtual ~FakeVideoDevice() = default;

    void Attach(CallLog* log, std::string name, std::map<std::string, HRESULT> results = {})
    {
        // Must come before the name is moved from in the next statement. The preview gets this
        // device as owner, so its AddRef and Release are forwarded here, and its calls are logged
        // under the device's name with ".Preview" appended.
        m_preview.Attach(log, name + ".Preview", static_cast<IVideoDevice*>(this));
        m_calls = CallRecorder(log, std::move(name));
        // Set after the recorder has been replaced, because the assignment above discards the old
        // recorder together with its results.
        m_calls.SetResults(std::move(results));
    }
    void Configure(FakeVideoDeviceSettings settings) { m_settings = std::move(settings); }
    FakeRenderManager& Preview() { return m_preview; }
    // With recordQueries: records the operation and answers its result. Without: answers
    // `fallback` (the fake's answer before queries were recorded).
    template <typename... Args>
    HRESULT Query(HRESULT fallback, const char* op, const Args&... args)
    {
        // With recording off, the results a test has set are not consulted for these operations;
        // the caller gets the fallback.
        return m_settings.recordQueries ? m_calls.Call(op, args...) : fallback;
    }
    Video_CapEnc_Param LastParam()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_param;
    }

    // Builds a frame as header, extCount extension bytes, then payload. The result can be passed
    // straight to Emit, which takes the key frame flag separately and does not read it from the
    // header.
    static std::vector<uint8_t> MakeFrame(bool keyFrame, uint16_t width, uint16_t height, uint32_t timestamp,
                                          uint32_t payloadBytes, uint8_t extCount = 0, uint8_t codec = 3)
    {
        avcommon::VideoFrameHeader header;
        header.codec = codec;
        header.keyFrame = keyFrame;
        // The header carries sizes in units of 8 pixels, so a remainder is lost: 640 is stored as
        // 80, and 644 as 80 too.
        header.width8 = static_cast<uint16_t>(width / 8);
        header.height8 = static_cast<uint16_t>(height / 8);
        header.timestamp = timestamp;
        header.extCount = extCount;
        // The whole buffer is filled with 0xEE first; the header and the payload are then written
        // over it, so the extension bytes are what keeps that value.
        std::vector<uint8_t> frame(avcommon::kFullVideoHeaderSize + extCount + payloadBytes, 0xEE);
        header.Write(frame.data());
        // The payload is a repeatable pattern, cut to a byte: index 36 gives 252, and index 37
        // gives 259, stored as 3. A lost or shifted byte therefore shows in a comparison.
        for (uint32_t i = 0; i < payloadBytes; ++i)
            frame[avcommon::kFullVideoHeaderSize + extCount + i] = static_cast<uint8_t>(i * 7);
        return frame;
    }

    void Emit(std::vector<uint8_t> frame, bool keyFrame)
    {
        // As a real encoder does: once RemoveDataSink returns, no call is in flight or to come.
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        // The list is copied so that m_mutex is free during the callbacks. A sink may then call
        // back into the device, even adding or removing sinks, without deadlocking on m_mutex or
        // upsetting the loop.
        std::vector<std::pair<IVideoDataSink*, uint64_t>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            sinks = m_sinks;
        }
        // Sinks are called on the emitting thread in the order they were added, each with the user
        // value it registered. The buffer belongs to this call, so a sink that needs the data
        // later has to copy it.
        for (auto& [sink, user] : sinks)
            sink->OnVideoData(user, frame.data(), static_cast<uint32_t>(frame.size()), keyFrame);
    }

    // A copy of all the rates requested so far, oldest first, repeated values included.
    std::vector<uint32_t> Bitrates()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_bitrates;
    }
    std::vector<std::pair<uint32_t, uint32_t>> WindowSizes()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_windowSizes;
    }
    IBandwidthAdaptationRangeChange* Listener()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_pListener;
    }
    size_t SinkCount()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sinks.size();
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The casts matter: the two interface bases are separate subobjects with their own
        // addresses, and the result leaves as void*. IUnknown is always answered through
        // IVideoDevice, so that identity stays the same. The preview is offered only after
        // EnablePreview; before that, its id ends in E_NOINTERFACE.
        if (iid == IID_IVideoDevice || iid == IID_IUnknown)
            *out = static_cast<IVideoDevice*>(this);
        else if (iid == IID_IVideoEncSource)
            *out = static_cast<IVideoEncSource*>(this);
        else if (iid == IID_IVideoRenderManager && m_bHasPreview)
            *out = static_cast<IVideoRenderManager*>(&m_preview);
        else
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // Constant counts, as the test owns the device; releases forwarded from the preview end here
    // without destroying anything.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    uint32_t GetStreamId() override { return m_nStreamId; }
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userValue) override
    {
        // Recorded before the null check, so a query log also shows an attempt to add a null sink.
        const HRESULT hr = Query(S_OK, "AddDataSink", sink, userValue);
        if (!sink)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        // A sink is held once. Adding it again keeps the first user value and reports the same
        // result, so a frame is not delivered to it twice.
        for (auto& entry : m_sinks)
            if (entry.first == sink)
                return hr;
        m_sinks.emplace_back(sink, userValue);
        // A failure result set by the test is passed on, but the sink has been registered all the
        // same.
        return hr;
    }
    HRESULT RemoveDataSink(IVideoDataSink* sink) override
    {
        const HRESULT hr = Query(S_OK, "RemoveDataSink", sink);
        // Waits until a delivery running on another thread has finished, which is what lets the
        // caller destroy the sink afterwards. Taken before m_mutex, as in Emit.
        std::lock_guard<std::recursive_mutex> delivery(m_deliveryMutex);
        std::lock_guard<std::mutex> guard(m_mutex);
        // A sink that is not registered, or null, removes nothing, and the answer is the same.
        std::erase_if(m_sinks, [sink](const auto& entry) { return entry.first == sink; });
        return hr;
    }
    HRESULT SetParam(const Video_CapEnc_Param* param) override
    {
        if (!param)
            return E_POINTER;
        {
            // The parameters are stored even when the test has set a failure result. The lock is
            // released before the call is logged.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_param = *param;
        }
        return m_calls.Call("SetParam", Describe(*param));
    }
    HRESULT StartCapture(const Video_CapEnc_Param* param) override
    {
        if (!param)
            return E_POINTER;
        {
            // Shares its storage with SetParam, so LastParam and GetParam show whichever of the
            // two calls came last.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_param = *param;
        }
        return m_calls.Call("StartCapture", Describe(*param));
    }
    HRESULT StopCapture() override { return m_calls.Call("StopCapture"); }
    HRESULT NotifyCapDeviceChange() override { return m_calls.Call("NotifyCapDeviceChange"); }
    HRESULT Enable(bool enable) override { return m_calls.Call("Enable", enable); }
    int32_t GetCapDevicesCount() override
    {
        Query(S_OK, "GetCapDevicesCount");
        // Zero is a valid override that reports no camera although some are configured; a negative
        // value falls back to the size of the list.
        return m_settings.reportedCameraCount >= 0 ? m_settings.reportedCameraCount
                                                   : static_cast<int32_t>(m_settings.cameras.size());
    }
    HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override
    {
        // Recorded ahead of the argument checks, so calls that end in E_POINTER or E_FAIL appear
        // in the log as well.
        const HRESULT hr = Query(S_OK, "GetCapDeviceInfo", index, size);
        if (!name || size == 0)
            return E_POINTER;
        if (index >= m_settings.cameras.size())
            return E_FAIL;
        // wcsncpy writes no terminator when the name does not fit, hence the explicit one below:
        // with a size of 4, "Camera" arrives as "Cam".
        std::wcsncpy(name, m_settings.cameras[index].name.c_str(), size - 1);
        name[size - 1] = L'\0';
        return hr;
    }
    int32_t GetCapDeviceInfo(VideoCapDevInfo* devices, uint32_t count) override
    {
        // Logged under a name of its own, so that the log tells this overload from the one that
        // asks for a single camera.
        Query(S_OK, "GetCapDeviceList", count);
        const size_t known = m_settings.reportedDescriptions >= 0
                                 ? static_cast<size_t>(m_settings.reportedDescriptions)
                                 : m_settings.cameras.size();
        uint32_t filled = 0;
        // Stops at the smallest of the caller's capacity, the reported number and the cameras
        // present: three cameras, a reported 2 and room for 8 fill two entries. A null array fills
        // none and gives 0.
        for (; devices && filled < count && filled < known && filled < m_settings.cameras.size(); ++filled)
        {
            devices[filled].nDevID = m_settings.cameras[filled].id;
            std::wcsncpy(devices[filled].szName, m_settings.cameras[filled].name.c_str(), 255);
        }
        return static_cast<int32_t>(filled);
    }
    int32_t GetVideoInputCount() override
    {
        Query(S_OK, "GetVideoInputCount");
        return static_cast<int32_t>(m_settings.inputs.size());
    }
    HRESULT GetVideoInputInfo(uint32_t index, wchar_t* name, uint32_t size, int32_t* type) override
    {
        // While queries are recorded, the arguments are not validated: the set result is returned
        // even for an index out of range. Otherwise bad arguments are answered with an error.
        if (m_settings.recordQueries)
        {
            // Logs the type as the caller passed it in, so this has to happen before it is
            // overwritten below.
            const HRESULT hr = m_calls.Call("GetVideoInputInfo", index, size, type ? *type : 0);
            if (index < m_settings.inputs.size() && name && size > 0)
                std::wcsncpy(name, m_settings.inputs[index].c_str(), size - 1);
            if (type)
                *type = m_settings.inputType;
            return hr;
        }
        if (!name || size == 0)
            return E_POINTER;
        if (index >= m_settings.inputs.size())
            return E_FAIL;
        std::wcsncpy(name, m_settings.inputs[index].c_str(), size - 1);
        name[size - 1] = L'\0';
        // Without recording, the index doubles as the type, so the input at index 2 reports type 2
        // and inputs can be told apart.
        if (type)
            *type = static_cast<int32_t>(index);
        return S_OK;
    }
    HRESULT GetParam(Video_CapEnc_Param* param) override
    {
        if (!param)
            return E_POINTER;
        // The null check comes first here, so a call without an output structure is not logged.
        const HRESULT hr = Query(S_OK, "GetParam");
        std::lock_guard<std::mutex> guard(m_mutex);
        *param = m_param;
        return hr;
    }
    HRESULT AdjustVideoParamByWndSize(uint32_t width, uint32_t height) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Requests are kept in their own list and not in the call log; WindowSizes returns them in
        // order of arrival.
        m_windowSizes.emplace_back(width, height);
        return S_OK;
    }
    HRESULT SetVideoBitRate(uint32_t bitrate) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bitrates.push_back(bitrate);
        return S_OK;
    }
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Replaces the previous listener, and null clears it. The device does not call the
        // listener itself; a test fetches it through Listener and raises the change.
        m_pListener = listener;
        return S_OK;
    }
    HRESULT SetSendEnabled(bool) override { return S_OK; }

    HRESULT SetUseExternalImageData() override { return E_NOTIMPL; }
    HRESULT ShowPropertyPage(void* window) override { return m_calls.Call("ShowPropertyPage", window); }
    HRESULT ShowConfigPage(void* window) override { return m_calls.Call("ShowConfigPage", window); }
    HRESULT ShowCrossbar(void* window) override { return m_calls.Call("ShowCrossbar", window); }
    // Records the value passed in; answers -7.
    HRESULT GetVideoColor(int32_t which, int32_t* value) override
    {
        // The incoming value must be logged before the fixed answer replaces it; a null pointer is
        // logged as 0.
        const HRESULT hr = m_calls.Call("GetVideoColor", which, value ? *value : 0);
        if (value)
            *value = -7;
        return hr;
    }
    HRESULT SetVideoColor(int32_t which, int32_t value) override { return m_calls.Call("SetVideoColor", which, value); }
    HRESULT SetVideoInput(int32_t index, int32_t type, bool byIndex) override
    {
        return m_calls.Call("SetVideoInput", index, type, byIndex);
    }
    HRESULT SetText(const wchar_t* text) override { return m_calls.Call("SetText", text); }
    HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) override
    {
        return m_calls.Call("SetText2", text, color, num, den, x, y);
    }
    HRESULT SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                     int32_t y) override
    {
        return m_calls.Call("SetText3", line, text, color, num, den, x, y);
    }
    HRESULT WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) override
    {
        // The sample is logged by its address, size and time; its bytes are not stored.
        return m_calls.Call("WriteVideoSample", buffer, size, time);
    }
    HRESULT StartRecordCapEnc() override { return E_NOTIMPL; }
    HRESULT StopRecordCapEnc() override { return E_NOTIMPL; }
    HRESULT SetEventNotify(const WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetVideoMinBitrate(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCapabilities(void*) override { return E_NOTIMPL; }
    HRESULT NotifyLowBandwidth() override { return E_NOTIMPL; }

    // The fields the container sets, as one text: device, size, capture and encoder rates, key
    // interval, bit rate, encoder id and mode.
    static std::string Describe(const Video_CapEnc_Param& p)
    {
        // With whole-number fields, device 1 at 640 by 480, 25 captured and 15 encoded frames, key
        // interval 50, rate 300000, encoder 2 and mode 0 reads "dev=1 640x480 fps=25/15 key=50
        // bps=300000 enc=2 mode=0". Tests that compare log entries depend on this exact spelling.
        return "dev=" + std::to_string(p.capParam.nCapDevIndex) + " " + std::to_string(p.capParam.nWidth) + "x" +
               std::to_string(p.capParam.nHeight) + " fps=" + std::to_string(p.capParam.nFrameRate) + "/" +
               std::to_string(p.encParam.nFrameRate) + " key=" + std::to_string(p.encParam.nKeyFrameInterval) +
               " bps=" + std::to_string(p.encParam.nBitRate) + " enc=" + std::to_string(p.encParam.nEncoderID) +
               " mode=" + std::to_string(p.encParam.nEncoderMode);
    }

protected:
    CallRecorder& Calls() { return m_calls; }
    // A device registered with the framework hands out its preview; a bare one has none.
    void EnablePreview() { m_bHasPreview = true; }

private:
    // In place until Attach supplies a recorder with a log and a name.
    CallRecorder m_calls{nullptr, "VideoDevice"};
    FakeVideoDeviceSettings m_settings;
    FakeRenderManager m_preview;
    bool m_bHasPreview = false;
    const uint32_t m_nStreamId;
    // Recursive because a sink may call RemoveDataSink from inside OnVideoData, on the thread that
    // already holds this lock; a plain mutex would block there.
    std::recursive_mutex m_deliveryMutex;
    // Guards the sinks, the parameters, the recorded requests and the listener. The settings and
    // the call recorder are outside it, so Configure and Attach belong before any concurrent use.
    std::mutex m_mutex;
    std::vector<std::pair<IVideoDataSink*, uint64_t>> m_sinks;
    Video_CapEnc_Param m_param;
    std::vector<uint32_t> m_bitrates;
    std::vector<std::pair<uint32_t, uint32_t>> m_windowSizes;
    IBandwidthAdaptationRangeChange* m_pListener = nullptr;
};

} // namespace fakes
