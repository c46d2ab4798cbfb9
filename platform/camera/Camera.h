// The one camera layer of the client: the cameras of this machine, the sizes each offers, and
// a start at a size and rate after which BGRA frames arrive on the camera's own thread until
// Stop returns. The device manager, the camera presence of the meeting panels and the settings
// window all list cameras through ListCameras.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct CameraSize
{
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const CameraSize&) const = default;
};

struct CameraInfo
{
    std::string id;          // stable across runs where the device allows it
    std::string name;        // for people
    std::string description; // the device node and driver, for the log
};

// One frame as 32-bit BGRA (bytes B, G, R, A). Rows may be longer than width × 4 bytes; the
// pixels are valid for the duration of the callback only.
struct CameraFrame
{
    const uint8_t* bgra = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;    // bytes from one row to the next
    uint64_t sequence = 0; // frames since the start, from 0
};

enum class CameraError
{
    None,
    NotFound, // gone or never there
    Busy,     // another program holds it
    NoFormat, // offers nothing this layer can turn into BGRA
    Failed,   // any other refusal of the device
};

const char* CameraErrorText(CameraError error);

using CameraFrameCallback = std::function<void(const CameraFrame&)>;

class ICamera
{
public:
    virtual ~ICamera() = default;

    virtual CameraInfo Info() const = 0;
    // The sizes the camera offers, largest first; empty when it cannot be asked.
    virtual std::vector<CameraSize> Sizes() = 0;
    // Opens the camera at the size nearest the one asked (the frames say which) and starts
    // delivering frames to onFrame on the camera's own thread. A camera already started is
    // refused with Failed.
    virtual CameraError Start(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame) = 0;
    // No frame arrives once this returns; must not be called from the frame callback.
    virtual void Stop() = 0;
};

using CameraList = std::vector<std::shared_ptr<ICamera>>;

// The cameras of this machine: the V4L2 capture devices among /dev/video*, then a synthetic
// camera when there is none or the environment variable KES_SYNTHETIC_CAMERA is "1". A lister
// installed with SetCameraLister answers instead (tests, and a settings override).
CameraList ListCameras();
// An empty lister puts the machine's list back.
void SetCameraLister(std::function<CameraList()> lister);

} // namespace platform
