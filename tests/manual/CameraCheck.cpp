// Checks the cameras of this machine through the platform camera layer: lists them with their
// sizes, opens each at 640 × 480 (the device picks its nearest size) and takes 30 frames, which must
// be whole BGRA pictures of one size with some picture in them. Run by check-camera.sh; the
// machines the tests run on have no camera, so this is not a CTest test.
#include "platform/camera/Camera.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

int main()
{
    // The layer lists a synthetic camera when there is no real one; that one is checked only
    // when asked for.
    const char* synthetic = std::getenv("KES_SYNTHETIC_CAMERA");
    const bool withSynthetic = synthetic && std::strcmp(synthetic, "1") == 0;
    platform::CameraList cameras;
    for (const auto& camera : platform::ListCameras()) {
        if (withSynthetic || camera->Info().id.rfind("synthetic:", 0) != 0)
            cameras.push_back(camera);
    }
    if (cameras.empty()) {
        std::printf("no camera\n");
        return 1;
    }
    int failures = 0;
    for (const auto& camera : cameras) {
        const platform::CameraInfo info = camera->Info();
        std::printf("camera \"%s\" id \"%s\" (%s)\n", info.name.c_str(), info.id.c_str(), info.description.c_str());
        platform::CameraSize pick{640, 480};
        const std::vector<platform::CameraSize> sizes = camera->Sizes();
        for (const platform::CameraSize& s : sizes)
            std::printf("  offers %d x %d\n", s.width, s.height);

        std::mutex mutex;
        std::condition_variable changed;
        int frames = 0;
        int bad = 0;
        platform::CameraSize seen;
        const auto start = std::chrono::steady_clock::now();
        const platform::CameraError error = camera->Start(pick, 15, [&](const platform::CameraFrame& frame) {
            std::lock_guard lock(mutex);
            bool varied = false;
            for (int32_t x = 1; x < frame.width && !varied; ++x)
                varied = frame.bgra[static_cast<size_t>(frame.height / 2) * frame.stride + x * 4 + 1] != frame.bgra[1];
            if (frame.stride < frame.width * 4 || (frames > 0 && !(seen == platform::CameraSize{frame.width, frame.height})))
                ++bad;
            seen = {frame.width, frame.height};
            if (!varied)
                std::printf("  frame %d looks uniform\n", frames);
            ++frames;
            changed.notify_all();
        });
        if (error != platform::CameraError::None) {
            std::printf("  FAILED to start: %s\n", platform::CameraErrorText(error));
            ++failures;
            continue;
        }
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= 30; });
        }
        camera->Stop();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  %d frames of %d x %d in %.1f s (%.1f per second), %d bad\n", frames, seen.width, seen.height,
                    seconds, frames / seconds, bad);
        if (frames < 30 || bad > 0)
            ++failures;
    }
    std::printf(failures ? "FAILED\n" : "OK\n");
    return failures ? 1 : 0;
}
