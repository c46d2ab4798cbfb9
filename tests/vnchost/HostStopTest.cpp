// StopHost while the host thread is deep in an update (a grab held up as long as the test
// likes, standing in for a slow capture or encode): the caller gets its answer at once, the
// viewer sees the share end, and the update under way never reaches anybody.
#include "HostRelayFixture.h"

#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace vnchost
{
namespace
{

// Holds up the grabs once armed, until opened; counts every grab.
class GrabGate
{
public:
    void Arm()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed = true;
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_grabs;
        if (!m_armed)
            return;
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool Held()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_held > 0;
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int Grabs()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_grabs;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_open = false;
    int m_held = 0;
    int m_grabs = 0;
};

class GatedGrabber : public platform::IScreenGrabber
{
public:
    GatedGrabber(const platform::ScreenRect& rect, GrabGate& gate) : m_rows(rect), m_gate(gate) {}
    std::optional<platform::ScreenPicture> Grab() override
    {
        m_gate.Pass();
        return m_rows.Grab();
    }

private:
    RowGrabber m_rows;
    GrabGate& m_gate;
};

class HostStopBusy : public HostRelay
{
protected:
    HostScreenSource Screen() override
    {
        return HostScreenSource(
            std::make_unique<platform::FixedScreenGeometry>(platform::ScreenSize{640, 480}),
            [this](const platform::ScreenRect& rect) { return std::make_unique<GatedGrabber>(rect, gate); }, nullptr);
    }
    void TearDown() override
    {
        // A failed test may leave the grab held: the host's thread must get out of it.
        gate.Open();
        HostRelay::TearDown();
    }

    GrabGate gate;
};

// Whether any received update from `from` on carries pixels of the rows from `top` down.
bool AnyPixelsBelow(const std::vector<Bytes>& blocks, size_t from, int top)
{
    for (size_t at = from; at < blocks.size(); ++at) {
        std::vector<HostRect> rects;
        if (!ParseHostUpdate(blocks[at], rects))
            continue;
        for (const HostRect& r : rects)
            if (r.encoding == rfb::encodingRaw && r.y + r.h > top)
                return true;
    }
    return false;
}

TEST_F(HostStopBusy, StopHostAnswersWhileAnUpdateIsUnderWayAndNothingOfItIsSent)
{
    StartReady();
    Bytes init;
    auto viewer = Viewer(801, init);
    ASSERT_TRUE(viewer->WriteAll(SetEncodingsMsg({rfb::encodingRaw})));
    // Small updates of the top rows first, each in one block.
    size_t from = viewer->blocks.size();
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 0, 16, 16)));
    // The pixels, after the pseudo-rectangles of the first update.
    ASSERT_TRUE(viewer->Pump([&] {
        for (; from < viewer->blocks.size(); ++from) {
            std::vector<HostRect> rects;
            if (ParseHostUpdate(viewer->blocks[from], rects) && !rects.empty() &&
                rects.front().encoding == rfb::encodingRaw)
                return true;
        }
        return false;
    }));

    // The next update is held up in its grab.
    gate.Arm();
    from = viewer->blocks.size();
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 16, 16, 16)));
    ASSERT_TRUE(viewer->Pump([&] { return gate.Held(); }));
    const int grabsAtStop = gate.Grabs();

    // The caller is answered while the host thread still waits in the grab. A StopHost that
    // joined the thread here would never come back (the gate opens only after it).
    std::promise<HRESULT> stopped;
    std::future<HRESULT> answer = stopped.get_future();
    std::thread caller([&] { stopped.set_value(host->StopHost()); });
    const bool answered = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    gate.Open();
    caller.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.get(), S_OK);
    EXPECT_EQ(holds.load(), 0);

    // The share's end reaches the viewer, and the viewer's further requests find no host.
    ASSERT_TRUE(viewer->Pump([&] { return viewer->viewByes >= 1; }));
    viewer->WriteAll(UpdateRequestMsg(false, 0, 32, 16, 16));
    // Releasing waits for the host thread's end: from then on it cannot send anything.
    host->Release();
    host = nullptr;
    // Neither the held update (rows 16 to 31) nor one for the later request (rows 32 to 47).
    EXPECT_FALSE(AnyPixelsBelow(viewer->blocks, from, 16));
    EXPECT_EQ(gate.Grabs(), grabsAtStop);
    EXPECT_EQ(events.Events(), (std::vector<uint32_t>{kEventLoggedIn}));
}

TEST_F(HostStopBusy, SecondStopWhileTheThreadIsHeldIsHarmless)
{
    StartReady();
    Bytes init;
    auto viewer = Viewer(802, init);
    ASSERT_TRUE(viewer->WriteAll(SetEncodingsMsg({rfb::encodingRaw})));
    gate.Arm();
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 0, 640, 480)));
    ASSERT_TRUE(viewer->Pump([&] { return gate.Held(); }));
    EXPECT_EQ(host->StopHost(), S_OK);
    // A second stop (the framework's exit, say) is harmless while the thread still runs.
    EXPECT_EQ(host->StopHost(), S_OK);
    gate.Open();
    host->Release();
    host = nullptr;
    ASSERT_TRUE(viewer->Pump([&] { return viewer->viewByes >= 1; }));
    EXPECT_EQ(events.Events(), (std::vector<uint32_t>{kEventLoggedIn}));
}

} // namespace
} // namespace vnchost
