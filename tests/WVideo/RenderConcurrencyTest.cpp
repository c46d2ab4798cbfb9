// Renders removed and added while other threads write and decode into them, application
// callbacks that call back into the manager from the render threads, a manager destroyed with
// live renders, and a call held up in one render while frames keep reaching the others: run
// under AddressSanitizer and ThreadSanitizer.
#include "PeerStreams.h"
#include "RenderTestUtil.h"
#include "VideoModuleFixture.h"
#include "WVideo/render/HeadlessRenderTarget.h"
#include "WVideo/render/RenderProxyManager.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace wvideo_test;

namespace {

// The application side: its handlers ask the manager about the render, from the render thread.
struct ReenteringApp
{
    wvideo::RenderProxyManager* manager = nullptr;
    std::atomic<uint32_t> notices{0};
    std::atomic<uint32_t> pictures{0};

    static bool OnNotify(uint32_t, void* p1, uint64_t renderId, uint32_t, void* user)
    {
        auto* app = static_cast<ReenteringApp*>(user);
        RenderState state{};
        app->manager->GetState(static_cast<uint32_t>(renderId), &state);
        if (reinterpret_cast<uintptr_t>(p1) == RENDER_NOTIFY_FORMAT)
            ++app->notices;
        return true;
    }
    static void OnRaw(uint64_t user, const void*, uint32_t)
    {
        auto* app = reinterpret_cast<ReenteringApp*>(static_cast<uintptr_t>(user));
        ++app->pictures;
    }
    WBASE_NOTIFY Notify()
    {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pfnNotify = &ReenteringApp::OnNotify;
        n.pUserData = this;
        return n;
    }
};

// A window that, once armed, answers its size or takes a picture only when released: a call
// into its render stays in it (an application call, as one does while that render opens its
// decoder or decodes), or the render's own thread stays in its draw with its render lock held.
class HeldWindow final : public wvideo::IRenderTarget
{
public:
    enum class Hold
    {
        Size,
        Present,
    };

    void Attach() override { Set([this] { ++m_attaches; }); }
    void Detach() override {}
    void Present(const uint8_t*, uint32_t, int32_t, int32_t) override { Stay(Hold::Present); }
    bool GetSize(int32_t* width, int32_t* height) override
    {
        Stay(Hold::Size);
        *width = 176;
        *height = 144;
        return true;
    }
    void Arm(Hold hold) { Set([this, hold] { m_armed = hold; m_isArmed = true; }); }
    void Release() { Set([this] { m_released = true; }); }
    bool WaitForAttach() { return Wait([this] { return m_attaches > 0; }); }
    bool WaitForCallInside() { return Wait([this] { return m_inside; }); }

private:
    void Stay(Hold call)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_isArmed || m_armed != call)
            return;
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_released; });
    }
    template <typename Fn>
    void Set(Fn&& change)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        change();
        m_changed.notify_all();
    }
    template <typename Pred>
    bool Wait(Pred done)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(30), done);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_attaches = 0;
    bool m_isArmed = false;
    Hold m_armed = Hold::Size;
    bool m_inside = false;
    bool m_released = false;
};

// A key frame of the peer stream (176 x 144, H.264), due at once.
std::vector<uint8_t> DueKeyFrame(const PeerStream& s)
{
    std::vector<uint8_t> key = MakeCodedFrame({0, true, 22, 18, 3}, s.frames[0]);
    avcommon::VideoFrameHeader header = avcommon::VideoFrameHeader::Read(key.data());
    header.timestamp = WBASELIB::GetTickCount() & avcommon::kTimestampMask;
    header.Write(key.data());
    return key;
}

class RenderConcurrencyTest : public VideoModuleFixture
{
};

TEST_F(RenderConcurrencyTest, RendersComeAndGoUnderWritersAndTheManagerEndsWithLiveOnes)
{
    const PeerStream& s = GetPeerStream("h264");
    ASSERT_EQ(s.frames.size(), 8u);
    std::vector<std::vector<uint8_t>> coded;
    for (size_t i = 0; i < s.frames.size(); ++i)
        coded.push_back(MakeCodedFrame({0, i == 0, 22, 18, 3}, s.frames[i]));

    wvideo::HeadlessRenderTarget windows[2] = {wvideo::HeadlessRenderTarget(176, 144),
                                               wvideo::HeadlessRenderTarget(320, 240)};
    ReenteringApp app;
    auto manager = std::make_unique<wvideo::RenderProxyManager>();
    app.manager = manager.get();
    const WBASE_NOTIFY notify = app.Notify();
    auto addRender = [&](int window) {
        const uint32_t id = manager->AddDecoderRender(static_cast<wvideo::IRenderTarget*>(&windows[window]), &notify, 1);
        manager->SetRawDataCallback(id, reinterpret_cast<uintptr_t>(&app), &ReenteringApp::OnRaw);
        return id;
    };
    constexpr uint32_t kSlots = 4;
    std::atomic<uint32_t> ids[kSlots];
    for (uint32_t i = 0; i < kSlots; ++i)
        ids[i] = addRender(static_cast<int>(i % 2));

    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&, w] {
            size_t n = static_cast<size_t>(w) * 8; // every writer starts at a key frame
            std::vector<uint8_t> frame;
            while (!stop.load())
            {
                frame = coded[n % coded.size()];
                avcommon::VideoFrameHeader h = avcommon::VideoFrameHeader::Read(frame.data());
                h.timestamp = WBASELIB::GetTickCount() & avcommon::kTimestampMask; // due at once
                h.Write(frame.data());
                for (uint32_t slot = 0; slot < kSlots; ++slot)
                    manager->Write(ids[slot].load(), frame.data(), static_cast<uint32_t>(frame.size()));
                ++n;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    std::thread fiddler([&] {
        uint32_t n = 0;
        while (!stop.load())
        {
            const uint32_t id = ids[n % kSlots].load();
            RenderState state{};
            WRect rect{};
            uint64_t length = 0;
            bool read = false;
            manager->GetState(id, &state);
            manager->GetWndRect(id, &rect);
            manager->ReadLastFrame(id, nullptr, &length, &read);
            manager->SetRenderWnd(id, static_cast<wvideo::IRenderTarget*>(&windows[n % 2]));
            manager->Show(id, n % 3 != 0);
            manager->OnDraw(id);
            ++n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // Replace renders until enough pictures went through them all.
    uint32_t replaced = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((app.pictures.load() < 200 || replaced < 20) && std::chrono::steady_clock::now() < deadline)
    {
        const uint32_t slot = replaced % kSlots;
        const uint32_t old = ids[slot].exchange(addRender(static_cast<int>(replaced % 2)));
        manager->DestroyRender(old);
        ++replaced;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(app.pictures.load(), 200u);
    EXPECT_GT(app.notices.load(), 0u);

    // The manager goes while the writers still run against it: they stop first, as its owner's
    // callers must, and the renders are still live.
    stop = true;
    for (std::thread& t : writers)
        t.join();
    fiddler.join();
    EXPECT_EQ(manager->GetRenderCount(), kSlots);
    manager.reset();
}

// A meeting's every stream goes through one manager: a call that waits inside one render must
// not keep the frames of the others from being written, decoded and shown.
TEST_F(RenderConcurrencyTest, ACallHeldInOneRenderLetsFramesReachTheOthers)
{
    const PeerStream& s = GetPeerStream("h264");
    ASSERT_FALSE(s.frames.empty());
    const std::vector<uint8_t> key = DueKeyFrame(s);

    HeldWindow held;
    wvideo::HeadlessRenderTarget shown(176, 144);
    wvideo::RenderProxyManager manager;
    const uint32_t stuck = manager.AddDecoderRender(static_cast<wvideo::IRenderTarget*>(&held), nullptr, 1);
    const uint32_t other = manager.AddDecoderRender(static_cast<wvideo::IRenderTarget*>(&shown), nullptr, 2);
    ASSERT_TRUE(held.WaitForAttach());
    held.Arm(HeldWindow::Hold::Size);
    std::thread caller([&] {
        WRect rect{};
        manager.GetWndRect(stuck, &rect);
    });
    const bool inside = held.WaitForCallInside();
    std::thread writer([&] { manager.Write(other, key.data(), static_cast<uint32_t>(key.size())); });
    const bool reached = inside && shown.WaitForPresents(1, std::chrono::seconds(30));
    held.Release();
    caller.join();
    writer.join();
    ASSERT_TRUE(inside);
    EXPECT_TRUE(reached) << "the other render's frame waited for the held call";
}

// The tile's label asks every render for its state: the answer never waits for the render's
// thread, which holds its render lock while it opens a decoder, decodes or draws.
TEST_F(RenderConcurrencyTest, TheStateIsToldWhileTheRenderDraws)
{
    const PeerStream& s = GetPeerStream("h264");
    ASSERT_FALSE(s.frames.empty());
    const std::vector<uint8_t> key = DueKeyFrame(s);

    HeldWindow held;
    wvideo::RenderProxyManager manager;
    const uint32_t render = manager.AddDecoderRender(static_cast<wvideo::IRenderTarget*>(&held), nullptr, 1);
    ASSERT_TRUE(held.WaitForAttach());
    held.Arm(HeldWindow::Hold::Present);
    manager.Write(render, key.data(), static_cast<uint32_t>(key.size()));
    const bool drawing = held.WaitForCallInside();

    std::mutex mutex;
    std::condition_variable told;
    bool answered = false;
    RenderState state{};
    std::thread asker([&] {
        RenderState answer{};
        manager.GetState(render, &answer);
        std::lock_guard<std::mutex> guard(mutex);
        state = answer;
        answered = true;
        told.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> guard(mutex);
        inTime = drawing && told.wait_for(guard, std::chrono::seconds(30), [&] { return answered; });
    }
    held.Release();
    asker.join();
    ASSERT_TRUE(drawing);
    EXPECT_TRUE(inTime) << "the state waited for the render's draw";
    EXPECT_EQ(state.nEncoderID, 3);
    EXPECT_EQ(state.dwWidth, 176u);
    EXPECT_EQ(state.dwHeight, 144u);
}

} // namespace
