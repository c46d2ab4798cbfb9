// The desktop-share host adaptor over the data container's host, made by the fake component
// module: the record it fills, the host it starts, changes, reads and stops, and nothing done
// once the container has let the host go.
#include "MediaAdaptorFixture.h"

#include "bridge/desktopshare/VncHostAdaptor.h"
#include "fakes/FakeDesktopShare.h"
#include "vnchost/VncHostConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vnchostadaptortest
{

// Every switch on but the one at `off` (-1: all on), so a switch copied into the wrong field
// shows.
std::shared_ptr<VncHostConfigObj> Settings(int off = -1)
{
    auto obj = std::make_shared<VncHostConfigObj>();
    obj->nShareMode = 3;
    // The fractions tell cutting the edges apart from cutting the size. The left edge 10.9 becomes
    // 10 and the right edge 10.9 + 100.5 = 111.4 becomes 111, whereas 10 plus a cut width of 100
    // would give 110.
    obj->rcShare = QRectF(10.9, 0, 100.5, 50);
    // Needs more than 32 bits, so the cut in the record's field shows: only the low part, 7,
    // arrives.
    obj->dwSharedProcessID = 0x1'0000'0007;
    obj->hSharedWnd = reinterpret_cast<void*>(0x1234);
    // The order here has to match the order of the switches in the record, because the conversion
    // test uses one index for both this list and the values read by Switches().
    bool* switches[] = {
        &obj->bAcceptKeyboardEvent,   &obj->bAcceptPointerEvent, &obj->bAcceptClipboard,
        &obj->bSendClipboard,         &obj->bDisableLocalInputs, &obj->bRemoveWallpaper,
        &obj->bRemovePattern,         &obj->bDisableEffects,     &obj->bUseCaptureBlt,
        &obj->bUseCopyRect,           &obj->bPollConsoleWindows, &obj->bSupportsLocalCursor,
        &obj->bSupportsDesktopResize, &obj->bUseMirrorDriver};
    for (int i = 0; i < 14; ++i)
        *switches[i] = i != off;
    obj->nQualityBias = 1;
    return obj;
}

std::vector<uint8_t> Switches(const VncHostConfig& record)
{
    // Reads fifteen neighbouring values from the first switch on, one more than Settings() sets.
    // This relies on the record keeping its switches side by side, so a field put between them
    // would shift the later indexes.
    const auto* first = &record.bAcceptKeyboardEvent;
    return std::vector<uint8_t>(first, first + 15);
}

class VncHostAdaptorTest : public mediatest::MediaAdaptorTest
{
protected:
    fakes::FakeVncHost* Host() const
    {
        // Looked up afresh on each call, since starting and stopping change the container's
        // pointer. The result is null when there is no host or when the host is not the fake one.
        return dynamic_cast<fakes::FakeVncHost*>(container.m_pVncHost);
    }
    VncHostAdaptor adaptor;
};

TEST(VncHostConfigConversion, TheRecordTakesEveryFieldAndLeavesTheLastSwitchAndTheCallback)
{
    // The first pass has all switches on, then each of the fourteen is off alone. Two swapped
    // fields would look right while all are on and differ once one of them is off.
    for (int off = -1; off < 14; ++off)
    {
        SCOPED_TRACE(off);
        VncHostConfig record;
        // With this fill, a field the conversion skips keeps 0xAB and can be told from one it set
        // to zero.
        std::memset(static_cast<void*>(&record), 0xAB, sizeof record);
        ASSERT_TRUE(VncHostAdaptor::OCTOCPP(Settings(off), &record));
        EXPECT_EQ(record.nShareMode, 3);
        EXPECT_EQ((std::vector<int32_t>(record.rcShare, record.rcShare + 4)),
                  (std::vector<int32_t>{10, 0, 111, 50}));
        EXPECT_EQ(record.dwSharedProcessID, 7u);
        EXPECT_EQ(record.hSharedWnd, reinterpret_cast<void*>(0x1234));
        std::vector<uint8_t> expected(14, 1);
        if (off >= 0)
            expected[off] = 0;
        expected.push_back(0xAB); // the fifteenth switch is not the object's
        EXPECT_EQ(Switches(record), expected);
        EXPECT_EQ(record.nQualityBias, 1);
        void* untouched = nullptr;
        std::memset(static_cast<void*>(&untouched), 0xAB, sizeof untouched);
        EXPECT_EQ(record.pfnReserved, untouched);

        auto back = std::make_shared<VncHostConfigObj>();
        ASSERT_TRUE(VncHostAdaptor::CPPTOOC(record, back));
        // The cut edges come back as a width of 111 - 10 = 101, not the 100.5 that went in.
        EXPECT_EQ(back->rcShare, QRectF(10, 0, 101, 50));
        EXPECT_EQ(back->dwSharedProcessID, 7);
        EXPECT_EQ(back->bAcceptKeyboardEvent, off != 0);
        EXPECT_EQ(back->bUseMirrorDriver, off != 13);
    }
    VncHostConfig record{};
    EXPECT_FALSE(VncHostAdaptor::OCTOCPP(nullptr, &record));
    EXPECT_FALSE(VncHostAdaptor::CPPTOOC(record, nullptr));
}

TEST_F(VncHostAdaptorTest, StartSetGetAndStopGoToTheContainersHost)
{
    Create();
    ASSERT_EQ(adaptor.startVncHost(Settings()), 1);
    ASSERT_NE(Host(), nullptr);
    EXPECT_EQ(adaptor.vncHostMP(), container.m_pVncHost);
    // The host starts from a zero-filled record: its own defaults do not leak in.
    EXPECT_EQ(Host()->held.bShareSound, 0);
    EXPECT_EQ(Host()->held.pfnReserved, nullptr);
    EXPECT_EQ(Host()->held.rcShare[2], 111);

    auto changed = Settings(4);
    changed->rcShare = QRectF(0, 0, 640, 480);
    // The answer is 0 here and also when there is no host at all, so only the record held by the
    // host proves that the change arrived.
    EXPECT_EQ(adaptor.setConfig(changed), 0);
    EXPECT_EQ(Host()->held.rcShare[3], 480);
    EXPECT_EQ(Host()->held.bDisableLocalInputs, 0);

    auto read = std::make_shared<VncHostConfigObj>();
    EXPECT_EQ(adaptor.getConfig(read), 1);
    EXPECT_EQ(read->rcShare, QRectF(0, 0, 640, 480));
    EXPECT_FALSE(read->bDisableLocalInputs);
    EXPECT_TRUE(read->bUseMirrorDriver);
    EXPECT_EQ(read->hSharedWnd, reinterpret_cast<void*>(0x1234));

    adaptor.stopVncHost();
    EXPECT_EQ(container.m_pVncHost, nullptr);
    EXPECT_EQ(adaptor.vncHostMP(), nullptr);
    // The host's last reference goes on a thread of its own.
    container.m_stoppedHosts.WaitAll();
    // Has to be read after the wait, or the release logged by the other thread could still be
    // absent.
    const std::vector<std::string> calls = CallsOf({"VncHostMP"});
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(calls.front().starts_with("VncHostMP1.Initialize(")) << calls.front();
    // Guards the index below: with a single entry, size() - 2 would wrap around.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "VncHostMP1.StopHost()");
    EXPECT_EQ(calls.back(), "VncHostMP1.Released");
    // Stopping again only finds no host.
    adaptor.stopVncHost();
    EXPECT_EQ(CallsOf({"VncHostMP"}).size(), calls.size());
}

TEST_F(VncHostAdaptorTest, NothingIsDoneWithoutAHostOrAfterTheMeetingReleasedIt)
{
    Create();
    auto read = std::make_shared<VncHostConfigObj>();
    EXPECT_EQ(adaptor.setConfig(Settings()), 0);
    EXPECT_EQ(adaptor.getConfig(read), 0);
    EXPECT_EQ(adaptor.startVncHost(nullptr), 0);
    EXPECT_EQ(container.m_pVncHost, nullptr);

    ASSERT_EQ(adaptor.startVncHost(Settings()), 1);
    container.DestroyComponent();
    // Emptied here so that the check at the end sees only calls made after the container dropped
    // its host.
    components.log.Clear();
    EXPECT_EQ(adaptor.vncHostMP(), nullptr);
    EXPECT_EQ(adaptor.setConfig(Settings()), 0);
    EXPECT_EQ(adaptor.getConfig(read), 0);
    // Neither failed read wrote to the object, so its rectangle is still the default one.
    EXPECT_EQ(read->rcShare, QRectF());
    adaptor.stopVncHost();
    EXPECT_TRUE(CallsOf({"VncHostMP"}).empty());
}

TEST_F(VncHostAdaptorTest, AHostThatCannotBeMadeLeavesNone)
{
    Create();
    components.settings.failCreate.insert("VncHostMP");
    EXPECT_EQ(adaptor.startVncHost(Settings()), 0);
    EXPECT_EQ(adaptor.vncHostMP(), nullptr);
    EXPECT_TRUE(Logged("Create VncHostMP Component Failed.\n")) << "the container says why";
}

} // namespace vnchostadaptortest
