// The codes of the meeting window's state (RoomWndStateObj) that the window, its data area and
// its layouts read and set.
#pragma once

#include <QtGlobal>

// The areas a state shows (its area IDs).
inline constexpr quint8 kDataAreaID = 1;
inline constexpr quint8 kVideoAreaID = 2;

// The layout modes.
inline constexpr qint32 kStandardLayout = 1;
inline constexpr qint32 kTrainLayout = 2;
inline constexpr qint32 kSplitLayout = 3;

// The train layout's split (the split area's user data).
inline constexpr qint32 kTrainSplit = 3;
