// A picture file as another participant may send it, decoded as the whiteboard decodes it: byte
// 0 picks the limits, the rest is the file. The decoder names the format from the bytes alone,
// refuses every other one and bounds the picture before decoding it; the picture cache, which
// decodes on its worker for the page views, must come to the same answer. The limits are small
// (at most 64 x 64 pixels, or a side of 96), so that small inputs reach the refusal of a large
// header and the JPEG's scaled decoding.
#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "whiteboard/shapes/PictureDecoding.h"
#include "whiteboard/shapes/WBPictureCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using whiteboard::PictureLimits;
using whiteboard::WBPictureCache;

PictureLimits LimitsOf(uint8_t choice)
{
    PictureLimits limits;
    limits.maxPixels = (choice & 1) ? 64 * 64 : 32 * 32;
    limits.maxSide = (choice & 2) ? 96 : 48;
    return limits;
}

struct Harness
{
    Harness()
    {
        static int argc = 1;
        static char name[] = "fuzz_picture_decode";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        folder = fuzzscratch::Folder("kes-fuzz-picture");
        for (uint8_t choice = 0; choice < 4; ++choice)
            caches[choice] = new WBPictureCache(nullptr, LimitsOf(choice));
    }

    void Take(const uint8_t* data, size_t size)
    {
        const uint8_t choice = data[0] & 3;
        const PictureLimits limits = LimitsOf(choice);
        // A new name each time: the cache knows a file by its path, size and time.
        const std::string path = folder + "picture-" + std::to_string(++count);
        fuzzscratch::WriteFile(path, data + 1, size - 1);
        const QString file = QString::fromStdString(path);

        const whiteboard::DecodedPicture direct = whiteboard::DecodePictureFile(file, limits);
        FUZZ_CHECK(direct.image.isNull() != direct.refusal.isEmpty());
        if (!direct.image.isNull())
        {
            FUZZ_CHECK(direct.image.width() <= limits.maxSide && direct.image.height() <= limits.maxSide);
            FUZZ_CHECK(qint64{direct.image.width()} * direct.image.height() <= limits.maxPixels);
            const QByteArray head(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
            FUZZ_CHECK(!whiteboard::AcceptedPictureFormat(head.left(16)).isEmpty());
        }

        WBPictureCache& cache = *caches[choice];
        FUZZ_CHECK(cache.Find(file, nullptr).state == WBPictureCache::State::Pending);
        cache.WaitForDecodes();
        const WBPictureCache::Lookup found = cache.Find(file, nullptr);
        FUZZ_CHECK(found.state ==
                   (direct.image.isNull() ? WBPictureCache::State::Refused : WBPictureCache::State::Ready));
        FUZZ_CHECK(found.image.size() == direct.image.size());
        QFile::remove(file);
    }

    QCoreApplication* application = nullptr;
    std::string folder;
    WBPictureCache* caches[4] = {};
    uint64_t count = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Kept for the process's life: the caches' workers end with it.
    static Harness* harness = new Harness;
    harness->Take(data, size);
    return 0;
}
