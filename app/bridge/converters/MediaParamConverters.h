// Video, audio, caption and camera settings between the core's configuration records and value
// objects. Source first, target second; a null target (or source object) answers false and
// changes nothing. Every field is copied; an empty record text keeps the object's text.
#pragma once

#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/MediaParamObjects.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/config/DisplayParams.h"

#include <memory>

bool CPPTOOC_VideoParam(const VideoParam& source, const std::shared_ptr<VideoParamObj>& target);
bool OCTOCPP_VideoParam(const std::shared_ptr<VideoParamObj>& source, VideoParam* target);
bool CPPTOOC_AudioParam(const AudioParam& source, const std::shared_ptr<AudioParamObj>& target);
bool OCTOCPP_AudioParam(const std::shared_ptr<AudioParamObj>& source, AudioParam* target);
bool CPPTOOC_CaptionParam(const CaptionParam& source,
                          const std::shared_ptr<CaptionParamObj>& target);
bool OCTOCPP_CaptionParam(const std::shared_ptr<CaptionParamObj>& source, CaptionParam* target);
// Camera settings travel towards the core only.
bool OCTOCPP_CameraParam(const std::shared_ptr<CameraParamObj>& source, CameraParam* target);
