#include "whiteboard/decoder/PictureDecoderRun.h"

#include "whiteboard/shapes/PictureDecoderArguments.h"
#include "whiteboard/shapes/PictureDecoding.h"
#include "whiteboard/shapes/PictureReply.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <malloc.h>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace whiteboard {

namespace {

// At most max + 1 bytes: one more than allowed is enough to refuse the file.
QByteArray ReadAll(int input, qint64 max)
{
    QByteArray bytes;
    struct stat info = {};
    if (::fstat(input, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<qsizetype>(std::min<qint64>(info.st_size, max + 1)));
    char chunk[64 * 1024];
    while (bytes.size() <= max)
    {
        const ssize_t got = ::read(input, chunk, static_cast<size_t>(std::min<qint64>(sizeof chunk, max + 1 - bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(chunk, got);
    }
    return bytes;
}

bool WriteAll(int output, const char* data, qsizetype length)
{
    while (length > 0)
    {
        const ssize_t put = ::write(output, data, static_cast<size_t>(length));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        length -= put;
    }
    return true;
}

} // namespace

int RunPictureDecoder(const QStringList& arguments, int input, int output)
{
    // Qt converts and scales large images on its thread pool, a thread for each core, and each
    // thread's allocations would reserve a malloc arena of 64 MiB of address space: under the
    // limit the threads could not start, and the image code would wait for them for ever. One
    // arena and one helper thread fit.
    ::mallopt(M_ARENA_MAX, 1);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    PictureLimits limits;
    QSize shown;
    if (!ParseDecoderArguments(arguments, &limits, &shown))
        return 2;
    PictureReply reply;
    try
    {
        DecodedPicture picture = DecodePictureBytes(ReadAll(input, limits.maxFileBytes), limits, shown);
        reply.image = std::move(picture.image);
        reply.sourceSize = picture.sourceSize;
        reply.refusal = std::move(picture.refusal);
    }
    catch (const std::bad_alloc&)
    {
        // The address space limit was reached: a refusal, not a crash, when the reader lets it
        // come this far.
        reply = PictureReply();
        reply.refusal = QStringLiteral("decoder ran out of memory");
    }
    bool written = true;
    EncodePictureReply(reply, [&](const char* data, qsizetype length) {
        written = written && WriteAll(output, data, length);
    });
    return written ? 0 : 3;
}

} // namespace whiteboard
