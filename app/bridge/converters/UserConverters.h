// Participants between the core's RoomUserInfo and RoomUserInfoObj: every field but the
// buy-server value, the video channels through the object's channel adaptor and the audio
// channel through its AudioChannelObj. Source first, target second; a null target (or source
// object) answers false and changes nothing.
#pragma once

#include "bridge/objects/RoomUserInfoObj.h"
#include "meetingcore/records/RoomUserInfo.h"

#include <QList>

#include <memory>
#include <vector>

bool CPPTOOC_RoomUserInfo(const RoomUserInfo& source, const std::shared_ptr<RoomUserInfoObj>& target);
// An object whose channel adaptor holds no manager leaves the record's channels as they are.
bool OCTOCPP_RoomUserInfo(const std::shared_ptr<RoomUserInfoObj>& source, RoomUserInfo* target);
// Empties the target, then appends one new object per record, in order.
bool CPPTOOC_RoomUserInfoVector(const std::vector<RoomUserInfo>& source,
                                QList<std::shared_ptr<RoomUserInfoObj>>* target);
