/*
 * Appends one text line for each painted picture that carries a readable synthetic code, to a file
 * opened on the first call and flushed about once a second.
 */
#include "meeting/video/DrawProbe.h"

#include "platform/camera/SyntheticCamera.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace drawprobe {

namespace {

// Lines leave once a second: a write per paint would cost the main thread a system call each.
constexpr auto kFlushEvery = std::chrono::seconds(1);

struct ProbeFile
{
    ProbeFile()
    {
        const char* path = std::getenv("KES_DRAW_PROBE");
        if (path && *path)
            file = std::fopen(path, "we");
    }
    ~ProbeFile()
    {
        if (file)
            std::fclose(file);
    }
    std::FILE* file = nullptr;
    std::chrono::steady_clock::time_point flushed{};
};

} // namespace

void Drawn(const QImage& picture)
{
    // Built on the first call, so the environment is read once; the file closes at normal program
    // exit.
    static ProbeFile probe;
    // The code reader is given BGRA data, four bytes a pixel, so other depths are passed over.
    if (!probe.file || picture.isNull() || picture.depth() != 32)
        return;
    const platform::SyntheticCode code =
        platform::ReadSyntheticCodeFromBgra(picture.constBits(), picture.width(), picture.height(),
                                            static_cast<int32_t>(picture.bytesPerLine()));
    if (code.number < 0 || code.tag < 0 || code.stampMs < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    const long long nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::fprintf(probe.file, "%d %d %d %lld\n", code.tag, code.number, code.stampMs, nowMs);
    // Checked only when a line is written, so the last lines may wait for the close.
    if (now - probe.flushed >= kFlushEvery)
    {
        std::fflush(probe.file);
        probe.flushed = now;
    }
}

} // namespace drawprobe
