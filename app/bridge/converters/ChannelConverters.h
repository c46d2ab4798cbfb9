// A participant's audio and video channels between the core's records and value objects:
// single channels, the channel map and the channel manager. Source first, target second; a null
// target (or source object) answers false and changes nothing.
#pragma once

#include "bridge/objects/ChannelObjects.h"
#include "bridge/objects/VideoChannelMgrAdaptor.h"
#include "meetingcore/records/RoomUserInfo.h"
#include "meetingcore/records/VideoChannelManager.h"

#include <memory>

bool CPPTOOC_AudioChannel(const AudioChannel& source, const std::shared_ptr<AudioChannelObj>& target);
bool OCTOCPP_AudioChannel(const std::shared_ptr<AudioChannelObj>& source, AudioChannel* target);

bool CPPTOOC_VideoChannel(const VideoChannel& source, const std::shared_ptr<VideoChannelObj>& target);
bool OCTOCPP_VideoChannel(const std::shared_ptr<VideoChannelObj>& source, VideoChannel* target);

// Adds a new object per channel under the channel id (a signed 32-bit value); entries already
// in the target stay, one of the same id is replaced.
bool CPPTOOC_VideoChannelMap(const VideoChannelMap& source, VideoChannelObjMap* target);
// Empties the target, then inserts each object under its key cut to 32 bits; null objects are
// skipped, and of two keys that give the same id the first in key order stays.
bool OCTOCPP_VideoChannelMap(const VideoChannelObjMap& source, VideoChannelMap* target);

// Gives the adaptor a copy of the manager (its virtual device and whole map); the adaptor owns
// the copy, and the record keeps its own manager.
bool CPPTOOC_VideoChannelManager(const CVideoChannelManager& source,
                                 const std::shared_ptr<VideoChannelMgrAdaptor>& target);
// Copies the adaptor's manager (virtual device and map) into the record's; false, and the
// record's manager unchanged, when the adaptor holds none.
bool OCTOCPP_VideoChannelManager(const std::shared_ptr<VideoChannelMgrAdaptor>& source, CVideoChannelManager* target);
