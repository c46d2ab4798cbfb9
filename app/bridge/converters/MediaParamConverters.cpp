/*
 * Maps video, audio, caption and camera settings field by field between record and object. Three
 * field lists are written here as function objects, and the public functions hand one to
 * RecordToObject or ObjectToRecord, which stand for the direction. Because both directions use the
 * same list, a video, audio or caption field added to its list travels both ways. Camera settings
 * go from object to record.
 */
#include "bridge/converters/MediaParamConverters.h"

#include "bridge/converters/ConfigParamFields.h"

namespace
{

// A struct with a templated call operator rather than a function template: an object of it can be
// passed as an argument before the record, object and copy types are known, so one list serves a
// const record as well as a const object.
struct VideoFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nEncoderID, object.nEncoderID);
        copy(record.nEncoderMode, object.nEncoderMode);
        copy(record.nFrameRate, object.nFrameRate);
        copy(record.nVBRQuality, object.nVBRQuality);
        copy(record.nBitrate, object.nBitrate);
        copy(record.nKeyFrameInterval, object.nKeyFrameInterval);
        copy(record.nCapDevIndex, object.nCapDevIndex);
        copy(record.nWidth, object.nWidth);
        // nHeigth here and nVideoStandand below are the members' actual spellings on both sides;
        // renaming a member on one side alone breaks the build.
        copy(record.nHeigth, object.nHeigth);
        copy(record.nVideoInput, object.nVideoInput);
        copy(record.nVideoStandand, object.nVideoStandand);
        copy(record.bAutoAdjust, object.bAutoAdjust);
        copy(record.bDenoise, object.bDenoise);
        copy(record.bShowSysTime, object.bShowSysTime);
        copy(record.bShowUserName, object.bShowUserName);
        copy(record.bVSlip, object.bVSlip);
        copy(record.bDefCamera, object.bDefCamera);
    }
};

// Arguments are ordered as in VideoFields: record member first, object member second, whichever of
// them is written.
struct AudioFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nCapDevIndex, object.nCapDevIndex);
        copy(record.nPlayDevIndex, object.nPlayDevIndex);
        copy(record.nCapInput, object.nCapInput);
        copy(record.nCapVolume, object.nCapVolume);
        copy(record.nPlayVolume, object.nPlayVolume);
        copy(record.bCapVolumeAutoAdjust, object.bCapVolumeAutoAdjust);
        copy(record.nEncoderID, object.nEncoderID);
        copy(record.nAEC, object.nAEC);
        copy(record.nANS, object.nANS);
        copy(record.nFEC, object.nFEC);
        copy(record.nAGC, object.nAGC);
        copy(record.nVAD, object.nVAD);
        copy(record.bAutoAdjust, object.bAutoAdjust);
        copy(record.bAudioEngine, object.bAudioEngine);
        // The device names go through the same copy object as the numbers, so that object must
        // accept both kinds of member pair.
        copy(record.strLastCapDevName, object.strLastCapDevName);
        copy(record.strLastPlayDevName, object.strLastPlayDevName);
    }
};

struct CaptionFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.strContent, object.strContent);
        copy(record.dwColor, object.dwColor);
        copy(record.nSize, object.nSize);
        copy(record.nShowType, object.nShowType);
    }
};

} // namespace

bool CPPTOOC_VideoParam(const VideoParam& source, const std::shared_ptr<VideoParamObj>& target)
{
    return RecordToObject(source, target, VideoFields{});
}

bool OCTOCPP_VideoParam(const std::shared_ptr<VideoParamObj>& source, VideoParam* target)
{
    return ObjectToRecord(source, target, VideoFields{});
}

bool CPPTOOC_AudioParam(const AudioParam& source, const std::shared_ptr<AudioParamObj>& target)
{
    return RecordToObject(source, target, AudioFields{});
}

bool OCTOCPP_AudioParam(const std::shared_ptr<AudioParamObj>& source, AudioParam* target)
{
    return ObjectToRecord(source, target, AudioFields{});
}

bool CPPTOOC_CaptionParam(const CaptionParam& source,
                          const std::shared_ptr<CaptionParamObj>& target)
{
    return RecordToObject(source, target, CaptionFields{});
}

bool OCTOCPP_CaptionParam(const std::shared_ptr<CaptionParamObj>& source, CaptionParam* target)
{
    return ObjectToRecord(source, target, CaptionFields{});
}

// Takes the same path as the other object-to-record converters, with CameraFields as its list; no
// counterpart here fills a CameraParamObj.
bool OCTOCPP_CameraParam(const std::shared_ptr<CameraParamObj>& source, CameraParam* target)
{
    return ObjectToRecord(source, target, CameraFields{});
}
