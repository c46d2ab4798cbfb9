// The source list: lookup by media type and byte-equal media id, the sender's session type, and
// the references held on each source.
#include "wmultiavmp/session/MediaSender.h"
#include "wmultiavmp/session/SourceManager.h"

#include "framework/IUnknown.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace wmultiavmp;

// A reference counter that lives on the stack: Release only counts down and never deletes, so a
// test can still read the count after a list has let go. The count starts at 1 for the test's own
// hold, and whatever lies above 1 belongs to the lists.
class CountedSource final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    std::atomic<uint32_t> refs{1};
};

TEST(SourceManagerTest, FindsByTypeAndExactIdAndHoldsOneReferencePerItem)
{
    CountedSource mic;
    CountedSource camera;
    CSourceManager sources;
    // A null source is refused and leaves no item behind, so the same type and id can be added on
    // the next line.
    EXPECT_EQ(sources.AddSource(1, 1, "1", nullptr, 0), nullptr);
    SourceItem* audio = sources.AddSource(11, 1, "1", &mic, MEDIA_SESSION_TYPE_TCP);
    SourceItem* video = sources.AddSource(12, 2, "1", &camera, MEDIA_SESSION_TYPE_KCP);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(mic.refs.load(), 2u);
    EXPECT_EQ(sources.FindSource(1, "1"), audio);
    EXPECT_EQ(sources.FindSource(2, "1"), video);
    // Ids are compared as text, not as numbers, so "01" does not match "1".
    EXPECT_EQ(sources.FindSource(2, "01"), nullptr);
    EXPECT_EQ(sources.FindSource(3, "1"), nullptr);
    EXPECT_EQ(audio->sender->GetStreamId(), 11u);
    EXPECT_EQ(audio->sender->GetSessionType(), MEDIA_SESSION_TYPE_TCP);
    EXPECT_EQ(video->sender->GetSessionType(), MEDIA_SESSION_TYPE_KCP);

    // Unknown keys answer 1 and change nothing.
    EXPECT_EQ(sources.RemoveSource(2, "9"), 1);
    EXPECT_EQ(sources.FindSource(2, "1"), video);
    // A removal that succeeds also answers 1, so only the lookup and the count falling from 2 to 1
    // show that the item went.
    EXPECT_EQ(sources.RemoveSource(1, "1"), 1);
    EXPECT_EQ(sources.FindSource(1, "1"), nullptr);
    EXPECT_EQ(mic.refs.load(), 1u);

    // StopAll keeps the items; RemoveAll drops them and their references.
    sources.StopAll();
    EXPECT_EQ(sources.FindSource(2, "1"), video);
    sources.RemoveAll();
    EXPECT_EQ(sources.FindSource(2, "1"), nullptr);
    EXPECT_EQ(camera.refs.load(), 1u);
}

TEST(SourceManagerTest, SessionTypesAboveKcpCountAsUdp)
{
    CountedSource source;
    // Declared after the source so that it is destroyed first; its destructor still calls Release
    // on the source.
    CSourceManager sources;
    EXPECT_EQ(sources.AddSource(1, 2, "3", &source, 3)->sender->GetSessionType(), MEDIA_SESSION_TYPE_UDP);
    EXPECT_EQ(sources.AddSource(1, 2, "4", &source, 77)->sender->GetSessionType(), MEDIA_SESSION_TYPE_UDP);
    // One hold of the test plus one for each of the two items, which differ only in media id.
    EXPECT_EQ(source.refs.load(), 3u);
    // The destructor releases what is left.
    {
        CSourceManager scoped;
        scoped.AddSource(1, 1, "1", &source, 0);
        EXPECT_EQ(source.refs.load(), 4u);
    }
    EXPECT_EQ(source.refs.load(), 3u);
}

} // namespace
