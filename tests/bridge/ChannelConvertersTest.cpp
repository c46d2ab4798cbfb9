/*
 * Runs the channel converters in both directions and compares the sides through ChannelFields and
 * AudioFields, which accept a record as well as an object. Generated channels go from record to
 * object and back; the other cases use small hand-made values whose names tell which entry
 * survived. A conversion that later checks depend on sits in ASSERT_TRUE, so its failure ends the
 * test. The map cases fix how old content is treated: the object map keeps entries the records
 * lack, while the record map is replaced.
 */
#include "bridge/converters/ChannelConverters.h"

#include "RecordFields.h"
#include "RecordGenerator.h"

#include <gtest/gtest.h>

namespace {

// Sets only the id and the name; the other fields stay as make_shared leaves them. The map tests
// look at the name, so two objects with one id can still be told apart.
std::shared_ptr<VideoChannelObj> ChannelObject(quint8 id, const char* name)
{
    auto channel = std::make_shared<VideoChannelObj>();
    channel->bID = id;
    channel->strName = name;
    return channel;
}

TEST(ChannelConverters, GeneratedChannelsRoundTripThroughObjects)
{
    RecordGenerator generate(11);
    for (int i = 0; i < 50; ++i)
    {
        const VideoChannel video = generate.Channel(generate.Number<uint8_t>());
        auto videoObject = std::make_shared<VideoChannelObj>();
        ASSERT_TRUE(CPPTOOC_VideoChannel(video, videoObject));
        EXPECT_EQ(ChannelFields(*videoObject), ChannelFields(video));
        VideoChannel videoBack;
        ASSERT_TRUE(OCTOCPP_VideoChannel(videoObject, &videoBack));
        EXPECT_EQ(ChannelFields(videoBack), ChannelFields(video));

        const AudioChannel audio = generate.Audio();
        auto audioObject = std::make_shared<AudioChannelObj>();
        ASSERT_TRUE(CPPTOOC_AudioChannel(audio, audioObject));
        EXPECT_EQ(AudioFields(*audioObject), AudioFields(audio));
        AudioChannel audioBack;
        ASSERT_TRUE(OCTOCPP_AudioChannel(audioObject, &audioBack));
        EXPECT_EQ(AudioFields(audioBack), AudioFields(audio));
    }
}

TEST(ChannelConverters, NullObjectsAnswerFalseAndChangeNothing)
{
    VideoChannel video;
    video.strName = "kept";
    AudioChannel audio;
    audio.nOperation = 3;
    EXPECT_FALSE(CPPTOOC_VideoChannel(video, nullptr));
    EXPECT_FALSE(OCTOCPP_VideoChannel(nullptr, &video));
    EXPECT_FALSE(OCTOCPP_VideoChannel(std::make_shared<VideoChannelObj>(), nullptr));
    EXPECT_FALSE(CPPTOOC_AudioChannel(audio, nullptr));
    EXPECT_FALSE(OCTOCPP_AudioChannel(nullptr, &audio));
    EXPECT_EQ(video.strName, "kept");
    EXPECT_EQ(audio.nOperation, 3);

    EXPECT_FALSE(CPPTOOC_VideoChannelMap({}, nullptr));
    EXPECT_FALSE(OCTOCPP_VideoChannelMap({}, nullptr));
    EXPECT_FALSE(CPPTOOC_VideoChannelManager(CVideoChannelManager(), nullptr));
    CVideoChannelManager manager;
    EXPECT_FALSE(OCTOCPP_VideoChannelManager(nullptr, &manager));
}

TEST(ChannelConverters, NullObjectTextLeavesTheRecordText)
{
    auto object = ChannelObject(4, "");
    // The helper's "" gives an empty but non-null QString. Only a default-built one is null, which
    // is the case wanted first.
    object->strName = QString();
    VideoChannel record;
    record.strName = "kept";
    ASSERT_TRUE(OCTOCPP_VideoChannel(object, &record));
    EXPECT_EQ(record.strName, "kept");
    // The null name does not stop the conversion: the id 4 still arrives.
    EXPECT_EQ(record.bID, 4);

    object->strName = "";
    ASSERT_TRUE(OCTOCPP_VideoChannel(object, &record));
    EXPECT_EQ(record.strName, "");
}

TEST(ChannelConverters, RecordMapAddsToTheObjectsUnderSignedIds)
{
    RecordGenerator generate(12);
    VideoChannelMap map{{2, generate.Channel(2)}, {-1, generate.Channel(255)}};
    const auto other = ChannelObject(9, "other");
    // Key 2 is on both sides and takes the record's content, 9 is only here and must keep the very
    // same object, and -1 is new, which makes the 3 entries expected below.
    VideoChannelObjMap objects{{2, ChannelObject(2, "replaced")}, {9, other}};

    ASSERT_TRUE(CPPTOOC_VideoChannelMap(map, &objects));

    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects.value(9), other);
    EXPECT_EQ(ChannelFields(*objects.value(2)), ChannelFields(map[2]));
    // The key is widened with its sign: -1 stays -1 and does not become 4294967295.
    ASSERT_TRUE(objects.contains(-1));
    EXPECT_EQ(ChannelFields(*objects.value(-1)), ChannelFields(map[-1]));
}

TEST(ChannelConverters, ObjectMapReplacesTheRecordMapUnderKeysCutTo32Bits)
{
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1. 4294967295 has its low 32 bits all set,
    // which reads as -1 in a signed id. The null object under 5 gives no entry.
    VideoChannelObjMap objects{
        {4294967297LL, ChannelObject(1, "wide key")},
        {4294967295LL, ChannelObject(7, "all ones")},
        {5, nullptr},
    };
    // Key 3 has no counterpart among the objects, so it shows that old entries are dropped.
    VideoChannelMap map{{3, VideoChannel{}}};

    ASSERT_TRUE(OCTOCPP_VideoChannelMap(objects, &map));

    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(1).strName, "wide key");
    EXPECT_EQ(map.at(-1).strName, "all ones");
    EXPECT_FALSE(map.count(3));
    EXPECT_FALSE(map.count(5));
}

TEST(ChannelConverters, OfTwoKeysGivingOneIdTheFirstStays)
{
    // Both keys have 1 in their low 32 bits. The object under key 1 wins and the second is not
    // written over it.
    VideoChannelObjMap objects{{1, ChannelObject(1, "first")}, {4294967297LL, ChannelObject(1, "second")}};
    VideoChannelMap map;
    ASSERT_TRUE(OCTOCPP_VideoChannelMap(objects, &map));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(1).strName, "first");
}

TEST(ChannelConverters, ManagerCopiesInBothDirections)
{
    RecordGenerator generate(13);
    CVideoChannelManager record;
    record.m_nCurVirtualDev = 6;
    record.AddChannel(generate.Channel(1));
    record.AddChannel(generate.Channel(200));

    auto adaptor = std::make_shared<VideoChannelMgrAdaptor>();
    ASSERT_TRUE(CPPTOOC_VideoChannelManager(record, adaptor));
    ASSERT_NE(adaptor->videoChannelManager(), nullptr);
    // The adaptor gets a manager of its own. Sharing the record's would let the two edits below
    // reach the record, which the last checks rule out.
    ASSERT_NE(adaptor->videoChannelManager(), &record);
    EXPECT_EQ(adaptor->getCurVirtualDev(), 6);
    EXPECT_EQ(ChannelMapFields(*adaptor->videoChannelManager()->GetChannelMap()),
              ChannelMapFields(*record.GetChannelMap()));

    adaptor->setCurVirtualDev(8);
    adaptor->rmvChannel(1);
    CVideoChannelManager target;
    // Channel 50 must be gone afterwards: the target's map is replaced, not merged with channel
    // 200, the one left after rmvChannel(1).
    target.AddChannel(generate.Channel(50));
    ASSERT_TRUE(OCTOCPP_VideoChannelManager(adaptor, &target));
    EXPECT_EQ(target.m_nCurVirtualDev, 8);
    EXPECT_EQ(ChannelMapFields(*target.GetChannelMap()),
              ChannelMapFields(*adaptor->videoChannelManager()->GetChannelMap()));
    EXPECT_EQ(record.GetChannelCount(), 2u);
    EXPECT_EQ(record.m_nCurVirtualDev, 6);
}

TEST(ChannelConverters, AdaptorWithoutManagerLeavesTheRecordManager)
{
    CVideoChannelManager record;
    record.m_nCurVirtualDev = 3;
    record.AddChannel(VideoChannel{});
    EXPECT_FALSE(OCTOCPP_VideoChannelManager(std::make_shared<VideoChannelMgrAdaptor>(), &record));
    EXPECT_EQ(record.m_nCurVirtualDev, 3);
    EXPECT_EQ(record.GetChannelCount(), 1u);
}

TEST(ChannelConverters, ManagerConvertedIntoItselfStaysWhole)
{
    auto adaptor = std::make_shared<VideoChannelMgrAdaptor>();
    auto manager = std::make_unique<CVideoChannelManager>();
    manager->AddChannel(VideoChannel{});
    adaptor->setVideoChannelManager(std::move(manager));
    // Source and target are one manager here. Emptying the target before reading the source would
    // lose its one channel.
    ASSERT_TRUE(OCTOCPP_VideoChannelManager(adaptor, adaptor->videoChannelManager()));
    EXPECT_EQ(adaptor->getChannelCount(), 1u);
}

} // namespace
