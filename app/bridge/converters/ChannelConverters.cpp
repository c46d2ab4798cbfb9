/*
 * Converts channel data in both directions by walking one field list per channel kind, with the
 * copy object deciding which side is written. The map converters build on the single-channel ones
 * and create a new object or record for each entry. The manager converters bypass the field lists
 * and copy the whole CVideoChannelManager. Nulls are checked before anything is written, so a
 * false result leaves the target as it was.
 */
#include "bridge/converters/ChannelConverters.h"

#include "bridge/converters/FieldCopy.h"

namespace {

// The fields both directions carry, in record order; the audio channel's source id is not
// among them.
template <class Record, class Object, class Copy>
void CopyAudioChannelFields(Record& record, Object& object, Copy copy)
{
    copy(record.nCapDevIndex, object.nCapDevIndex);
    copy(record.nOperation, object.nOperation);
    copy(record.bID, object.bID);
    copy(record.bState, object.bState);
    copy(record.bHasAudio, object.bHasAudio);
    copy(record.strName, object.strName);
}

// Record and object keep their places in both directions; a field added here is carried both ways
// at once.
template <class Record, class Object, class Copy>
void CopyVideoChannelFields(Record& record, Object& object, Copy copy)
{
    copy(record.nCapDevIndex, object.nCapDevIndex);
    copy(record.nOperation, object.nOperation);
    copy(record.bID, object.bID);
    copy(record.bState, object.bState);
    copy(record.bHasVideo, object.bHasVideo);
    copy(record.bRecvVideo, object.bRecvVideo);
    copy(record.strName, object.strName);
}

} // namespace

bool CPPTOOC_AudioChannel(const AudioChannel& source, const std::shared_ptr<AudioChannelObj>& target)
{
    if (!target)
        return false;
    CopyAudioChannelFields(source, *target, ToObject{});
    return true;
}

bool OCTOCPP_AudioChannel(const std::shared_ptr<AudioChannelObj>& source, AudioChannel* target)
{
    if (!source || !target)
        return false;
    // The target goes first here because the field list takes the record first, whichever side is
    // the source.
    CopyAudioChannelFields(*target, *source, ToRecord{});
    return true;
}

bool CPPTOOC_VideoChannel(const VideoChannel& source, const std::shared_ptr<VideoChannelObj>& target)
{
    if (!target)
        return false;
    CopyVideoChannelFields(source, *target, ToObject{});
    return true;
}

bool OCTOCPP_VideoChannel(const std::shared_ptr<VideoChannelObj>& source, VideoChannel* target)
{
    if (!source || !target)
        return false;
    CopyVideoChannelFields(*target, *source, ToRecord{});
    return true;
}

bool CPPTOOC_VideoChannelMap(const VideoChannelMap& source, VideoChannelObjMap* target)
{
    if (!target)
        return false;
    for (const auto& [id, channel] : source)
    {
        auto object = std::make_shared<VideoChannelObj>();
        // The result can be ignored, since the object was just created and is not null.
        CPPTOOC_VideoChannel(channel, object);
        // The signed id keeps its sign when widened: -1 becomes key -1, not 4294967295.
        target->insert(static_cast<qint64>(id), object);
    }
    return true;
}

bool OCTOCPP_VideoChannelMap(const VideoChannelObjMap& source, VideoChannelMap* target)
{
    if (!target)
        return false;
    target->clear();
    for (auto it = source.cbegin(); it != source.cend(); ++it)
    {
        VideoChannel channel;
        if (!OCTOCPP_VideoChannel(it.value(), &channel))
            continue;
        // The record's key is 32 bits: a 64-bit key keeps its low 32 bits.
        const auto id = static_cast<VideoChannelMap::key_type>(static_cast<uint32_t>(it.key()));
        // emplace leaves an existing entry alone: keys 5 and 4294967301 both give id 5, and the
        // object under key 5 stays.
        target->emplace(id, std::move(channel));
    }
    return true;
}

bool CPPTOOC_VideoChannelManager(const CVideoChannelManager& source,
                                 const std::shared_ptr<VideoChannelMgrAdaptor>& target)
{
    if (!target)
        return false;
    // A copy of its own: the record's manager stays the core's, and converting the same user
    // twice gives two independent copies.
    target->setVideoChannelManager(std::make_unique<CVideoChannelManager>(source));
    return true;
}

bool OCTOCPP_VideoChannelManager(const std::shared_ptr<VideoChannelMgrAdaptor>& source, CVideoChannelManager* target)
{
    if (!source || !source->videoChannelManager() || !target)
        return false;
    // An adaptor that holds the target manager itself needs no copy, and the call still answers
    // true.
    if (source->videoChannelManager() != target)
        *target = *source->videoChannelManager();
    return true;
}
