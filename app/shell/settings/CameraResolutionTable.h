// The capture sizes a user may choose for the local camera, in ascending order, with the list
// text that names each and the factor that turns a frame rate into its bit rate. The settings
// window offers them, and the meeting window limits a size another participant asks for to the
// rows the settings window offered.
#pragma once

#include <array>
#include <optional>

struct CameraResolutionRow
{
    int nWidth;
    int nHeigth;
    const char* text; // at most 31 characters
    int bitrateFactor; // bits per second for each frame per second
};

inline constexpr std::array<CameraResolutionRow, 3> kCameraResolutions{{
    {352, 288, "352*288", 30720},
    {640, 480, "640*480", 76800},
    {1280, 720, "1280*720", 102400},
}};

// How many rows, from the first, a room whose widest video is maxWidth offers: 0 below the
// first row's width, else up to and including the widest row that fits.
int CameraResolutionRowsFor(unsigned long long maxWidth);
// The widest row that fits within the size in both directions; none when even the first does
// not.
std::optional<int> CameraResolutionRowFor(int width, int height);
// The row's bit rate at that frame rate (held within int); the first row's for a row outside
// the table.
int CameraResolutionBitrate(int row, int frameRate);
