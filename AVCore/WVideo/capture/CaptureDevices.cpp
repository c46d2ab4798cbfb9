/*
 * Answers questions about the cameras by listing them afresh on each call and keeping nothing in
 * between. An index is therefore a position in the list of that moment and may mean another camera
 * once one is plugged in or removed. Names and identifiers come as UTF-8 and are widened here.
 */
#include "WVideo/capture/CaptureDevices.h"

#include "platform/camera/Camera.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr int32_t kNameBufferBytes = 1024;
constexpr int32_t kRecordChars = 256;

// Truncated to capacity − 1 characters and terminated; the count written.
size_t CopyWide(const std::wstring& text, wchar_t* out, size_t capacity)
{
    // The capacity must be at least 1, or the subtraction wraps round; the callers pass 64 or
    // more.
    const size_t n = std::min(text.size(), capacity - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
    return n;
}

} // namespace

int32_t WVideo_GetCaptureDeviceCount()
{
    return static_cast<int32_t>(platform::ListCameras().size());
}

int32_t WVideo_GetCaptureDeviceNameUtf8(int32_t index, char* buffer)
{
    if (!buffer)
        return -1;
    const platform::CameraList cameras = platform::ListCameras();
    if (cameras.empty())
        return -1;
    // The same fallback as CCameraVideoDriver::StartCapture, so the name belongs to the camera
    // that index would open.
    const size_t at = index >= 0 && static_cast<size_t>(index) < cameras.size() ? static_cast<size_t>(index) : 0;
    const std::string name = cameras[at]->Info().name;
    // No terminator is written: the caller's zero-filled buffer supplies it, and the limit leaves
    // its last byte alone.
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), kNameBufferBytes - 1));
    return 0;
}

int32_t WVideo_GetCaptureDeviceName(int32_t index, wchar_t* name, int32_t capacity)
{
    if (!name || capacity < 64)
        return 0;
    name[0] = L'\0';
    char utf8[kNameBufferBytes] = {};
    std::wstring wide;
    if (WVideo_GetCaptureDeviceNameUtf8(index, utf8) == 0) {
        wide = WBASELIB::Utf8ToWide(utf8);
        // Bytes that are not UTF-8 make no name at all.
        if (wide.empty() && utf8[0] != '\0')
            wide = L"Default Video Capture";
    } else {
        wide = L"Default Video Capture";
    }
    const size_t written = CopyWide(wide, name, static_cast<size_t>(capacity));
    // Zero is kept for refused arguments, so an empty name counts as 1.
    return written == 0 ? 1 : static_cast<int32_t>(written);
}

int32_t WVideo_GetCaptureDeviceInfo(VideoCapDevInfo* records, int32_t capacity)
{
    if (!records || capacity <= 0)
        return 0;
    const platform::CameraList cameras = platform::ListCameras();
    const size_t count = std::min(cameras.size(), static_cast<size_t>(capacity));
    for (size_t i = 0; i < count; ++i) {
        const platform::CameraInfo info = cameras[i]->Info();
        VideoCapDevInfo& record = records[i];
        record.nDevID = static_cast<int32_t>(i);
        // Each text is cut to fit its field: 300 characters keep the first 255.
        CopyWide(WBASELIB::Utf8ToWide(info.id.c_str()), record.szIdentifier, kRecordChars);
        CopyWide(WBASELIB::Utf8ToWide(info.name.c_str()), record.szName, kRecordChars);
        CopyWide(WBASELIB::Utf8ToWide(info.description.c_str()), record.szDescription, kRecordChars);
    }
    return static_cast<int32_t>(count);
}

int32_t WVideo_StubZero()
{
    return 0;
}
