/*
 * Searches the ascending size table from its widest end, so the first match is the largest that
 * fits.
 */
#include "shell/settings/CameraResolutionTable.h"

#include <algorithm>
#include <limits>

int CameraResolutionRowsFor(unsigned long long maxWidth)
{
    if (maxWidth < static_cast<unsigned long long>(kCameraResolutions[0].nWidth))
        return 0;
    // A maxWidth of 1000 passes over 1280 and stops at 640, row 1, which makes 2 rows.
    for (int row = static_cast<int>(kCameraResolutions.size()) - 1; row >= 0; --row)
        if (static_cast<unsigned long long>(kCameraResolutions[row].nWidth) <= maxWidth)
            return row + 1;
    return 0;
}

std::optional<int> CameraResolutionRowFor(int width, int height)
{
    // Both sides must fit: 1280 by 600 fails row 2 on its height and gives row 1.
    for (int row = static_cast<int>(kCameraResolutions.size()) - 1; row >= 0; --row)
        if (kCameraResolutions[row].nWidth <= width && kCameraResolutions[row].nHeigth <= height)
            return row;
    return std::nullopt;
}

int CameraResolutionBitrate(int row, int frameRate)
{
    const bool inTable = row >= 0 && row < static_cast<int>(kCameraResolutions.size());
    // Multiplied as long long: row 2 at 30000 frames is 3072000000, beyond int.
    const long long bitrate =
        static_cast<long long>(frameRate) * kCameraResolutions[inTable ? row : 0].bitrateFactor;
    // A frame rate no camera has must not wrap round into a small or negative rate.
    return static_cast<int>(std::clamp<long long>(bitrate, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}
