// The codes of a participant's fields as the core's room-user record carries them, for the
// meeting views that compare a participant object's fields with them or pass them on.
#pragma once

#include <QtGlobal>

// The user's right (bUserRight).
inline constexpr quint8 kListener = 1;
inline constexpr quint8 kAttender = 2;
inline constexpr quint8 kChair = 3;

// The terminal type (TerminalType).
inline constexpr qint32 kMobileDevice = 3;
inline constexpr qint32 kTelephone = 4;
inline constexpr qint32 kVirtualTerminal = 16;

// A request to present, to open a channel or to share media, while it waits.
inline constexpr quint8 kRequested = 1;
// The data state (bDataState) of the user who holds the data right, under each of its names.
inline constexpr quint8 kHolds = 2;
inline constexpr quint8 kPresenter = 2;
inline constexpr quint8 kMainSpeaker = 2;
// An audio or video channel's state (bState) once it is open.
inline constexpr quint8 kOpen = 2;
// The group state (bGroupState) of a user in a group room.
inline constexpr quint8 kGrouped = 2;
// A desktop share (bVNCState) or a media share (bMediaShareState) that is stopped; a desktop
// that is being shared.
inline constexpr quint8 kStopped = 0;
inline constexpr quint8 kSharing = 2;
// The media type of a shared sound the views receive.
inline constexpr quint64 kAudioMedia = 1;
