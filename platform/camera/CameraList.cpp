/*
 * Answers which cameras there are: the installed lister's list if one is set, otherwise the V4L2
 * devices, with the synthetic camera added last when there are none or the environment asks for
 * it. The error texts live here too.
 */
#include "platform/camera/Camera.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/V4L2Camera.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex g_listerMutex;
std::function<CameraList()> g_lister;

bool SyntheticAsked()
{
    const char* value = std::getenv("KES_SYNTHETIC_CAMERA");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

const char* CameraErrorText(CameraError error)
{
    switch (error) {
    case CameraError::None:
        return "none";
    case CameraError::NotFound:
        return "not found";
    case CameraError::Busy:
        return "busy";
    case CameraError::NoFormat:
        return "no usable format";
    case CameraError::Failed:
        break;
    }
    return "failed";
}

CameraList ListCameras()
{
    std::function<CameraList()> lister;
    {
        std::lock_guard lock(g_listerMutex);
        // Copied under the lock and called after its release, so a lister may itself call
        // SetCameraLister without a deadlock.
        lister = g_lister;
    }
    if (lister)
        return lister();
    CameraList cameras = ListV4L2Cameras(SystemV4L2Calls());
    if (cameras.empty() || SyntheticAsked()) {
        // One synthetic camera for the whole process: a second listing names the same one.
        static const std::shared_ptr<ICamera> synthetic = std::make_shared<SyntheticCamera>();
        cameras.push_back(synthetic);
    }
    return cameras;
}

void SetCameraLister(std::function<CameraList()> lister)
{
    std::lock_guard lock(g_listerMutex);
    g_lister = std::move(lister);
}

} // namespace platform
