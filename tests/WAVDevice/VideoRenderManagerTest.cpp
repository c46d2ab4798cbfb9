// The render manager component as the device module's class table makes it: its identity,
// render ids, the render-to-stream map, the result of every slot for known and unknown renders
// and null pointers, its log lines, and its renders stopped at the framework's exit.
#include "CaptureLogMgr.h"

#include "WAVDevice/VideoRenderManager.h"
#include "WVideo/IVideoRenderManager.h"
#include "WVideo/render/HeadlessRenderTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

// The framework object: only its identity matters to the component.
class RenderFramework final : public IUnknown
{
public:
    // Clearing `*out` before refusing means a caller that ignores the result finds null, not
    // whatever its variable held before.
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero destroys nothing: the object is a local of the test, so it must be declared
    // before the component that is given it and outlive it.
    uint32_t Release() override { return --refs; }
    std::atomic<uint32_t> refs{0};
};

bool NoticeSink(uint32_t, void*, uint64_t, uint32_t, void*)
{
    return true;
}

// The record starts zeroed, so only the mode and the callback are set. The tests pass the same
// record for each render they add.
WBASE_NOTIFY RenderNotify()
{
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pfnNotify = &NoticeSink;
    return n;
}

// Hands the caller the component's single reference: the tests' last `Release()` answers 0. The
// checks here are EXPECTs and do not stop the test, so callers assert that the pointer is not null
// before using it.
IVideoRenderManager* MakeRenderManager(IUnknown* framework)
{
    // Starts as a failure, so the S_OK checked below must have been written by `CreateInstance`.
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = av_device::CVideoRenderManager::CreateInstance(nullptr, framework, &hr);
    EXPECT_EQ(hr, S_OK);
    if (!unknown)
        return nullptr;
    IVideoRenderManager* out = nullptr;
    EXPECT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoRenderManager, reinterpret_cast<void**>(&out)), S_OK);
    return out;
}

TEST(VideoRenderManagerComponent, IdentityAndRenderIds)
{
    frametest::CaptureLogMgr log;
    // Without a framework the creation is refused, and the null result pointer has to be tolerated
    // on that path. The call is logged all the same, which the next check counts.
    EXPECT_EQ(av_device::CVideoRenderManager::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(log.Count("Call Interface CVideoRenderManager::CreateInstance"), 1u) << "logged before the check";
    RenderFramework framework;
    IVideoRenderManager* manager = MakeRenderManager(&framework);
    ASSERT_NE(manager, nullptr);
    // One line after two creation calls: the refused one never got as far as the constructor.
    EXPECT_EQ(log.Count("Enter fun CVideoRenderManager::CVideoRenderManager"), 1u);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_NE(unknown, nullptr);
    // Gives back the reference the query took. Otherwise the final `Release()` of this test could
    // not answer 0.
    unknown->Release();
    EXPECT_EQ(manager->QueryInterface(IID_IVideoRenderManager, nullptr), E_POINTER);

    const WBASE_NOTIFY notify = RenderNotify();
    uint32_t id = 0;
    // Each call lacks one required pointer, first the notification record, then the place for the
    // id. The null window is accepted, as the successful call after them shows.
    EXPECT_EQ(manager->AddRender(nullptr, nullptr, &id), E_FAIL);
    EXPECT_EQ(manager->AddRender(nullptr, &notify, nullptr), E_FAIL);
    ASSERT_EQ(manager->AddRender(nullptr, &notify, &id), S_OK);
    EXPECT_EQ(id, 1u) << "the refused calls made no render";
    EXPECT_EQ(manager->GetStreamID(id), 0u) << "no device manager: stream 0";
    EXPECT_EQ(manager->RemoveRender(id), S_OK);
    EXPECT_EQ(manager->RemoveRender(id), S_OK) << "always 0";
    ASSERT_EQ(manager->AddRender(nullptr, &notify, &id), S_OK);
    EXPECT_EQ(id, 2u) << "ids are not reused";
    // Both removals of render 1 are logged, the one that found it and the one that did not.
    EXPECT_EQ(log.Count("Call Interface CVideoRenderManager::RemoveRender dwRenderID[1]"), 2u);
    // Render 2 is left in place on purpose, so the destructor has to dispose of it.
    EXPECT_EQ(manager->Release(), 0u) << "destroyed with a live render";
    EXPECT_EQ(log.Count("Enter fun CVideoRenderManager::~CVideoRenderManager"), 1u);
}

TEST(VideoRenderManagerComponent, RendersAreBoundToStreamsOfTheModuleSequence)
{
    RenderFramework framework;
    uint32_t next = 40;
    // Built directly so the test can supply the stream numbers. The function adds before it
    // answers, so from 40 the first two renders get 41 and 42. It captures `next` by reference, so
    // `next` must live as long as the component.
    auto* component = new av_device::CVideoRenderManager(nullptr, &framework, [&] { return ++next; });
    // The constructor is called without `CreateInstance` and a query, so the first reference is
    // taken by hand. `NonDelegatingRelease` at the end pairs with it and answers 0.
    component->NonDelegatingAddRef();
    IVideoRenderManager* manager = component;
    const WBASE_NOTIFY notify = RenderNotify();
    uint32_t first = 0;
    uint32_t second = 0;
    ASSERT_EQ(manager->AddRender(nullptr, &notify, &first), S_OK);
    ASSERT_EQ(manager->AddRender(nullptr, &notify, &second), S_OK);
    EXPECT_EQ(manager->GetStreamID(first), 41u);
    EXPECT_EQ(manager->GetStreamID(second), 42u);
    // 77 was never given out. An unknown render answers stream 0, the same as a removed one below,
    // and removing the first leaves the second's stream alone.
    EXPECT_EQ(manager->GetStreamID(77), 0u);
    manager->RemoveRender(first);
    EXPECT_EQ(manager->GetStreamID(first), 0u);
    EXPECT_EQ(manager->GetStreamID(second), 42u);
    EXPECT_EQ(component->NonDelegatingRelease(), 0u);
}

TEST(VideoRenderManagerComponent, EverySlotForKnownAndUnknownRendersAndNullPointers)
{
    frametest::CaptureLogMgr log;
    RenderFramework framework;
    IVideoRenderManager* manager = MakeRenderManager(&framework);
    ASSERT_NE(manager, nullptr);
    wvideo::HeadlessRenderTarget window(640, 360);
    // Converted to the interface before the type is lost in `void*`, because a `void*` carries
    // only an address and no later cast could adjust it from the concrete class to its base.
    void* hwnd = static_cast<wvideo::IRenderTarget*>(&window);
    const WBASE_NOTIFY notify = RenderNotify();
    uint32_t id = 0;
    ASSERT_EQ(manager->AddRender(hwnd, &notify, &id), S_OK);
    // With one render added, `id` is 1 and this is 101, a number the manager has not given out.
    const uint32_t unknown = id + 100;

    WRect rect{};
    RenderState state{};
    uint64_t length = 0;
    const uint8_t frame[16] = {};
    // One row per method: the result for the live render, the result for an unknown one, and the
    // call itself with the render id left open.
    struct Slot
    {
        const char* name;
        HRESULT known;
        HRESULT other;
        std::function<HRESULT(uint32_t)> call;
    };
    // The calls capture the locals above by reference and run in table order. `rect` is shared:
    // `GetWndRect` fills it just before `SetWndRect` hands it back. `SetRenderPos`,
    // `SetRawDataCallback` and `SetRenderWnd` answer S_OK even for an unknown render, while
    // `SavePicture` and `ReadLastFrame` fail here for the live one too.
    const Slot slots[] = {
        {"SetSyncTime", S_OK, E_FAIL, [&](uint32_t r) { return manager->SetSyncTime(r, nullptr); }},
        {"Write", S_OK, E_FAIL, [&](uint32_t r) { return manager->Write(r, frame, sizeof(frame)); }},
        {"SetRenderPos", S_OK, S_OK, [&](uint32_t r) { return manager->SetRenderPos(r, &rect); }},
        {"Show", S_OK, E_FAIL, [&](uint32_t r) { return manager->Show(r, true); }},
        {"ShowText", S_OK, E_FAIL, [&](uint32_t r) { return manager->ShowText(r, L"name"); }},
        {"OnDraw", S_OK, E_FAIL, [&](uint32_t r) { return manager->OnDraw(r); }},
        {"SavePicture", E_FAIL, E_FAIL, [&](uint32_t r) { return manager->SavePicture(r, "/tmp/x.bmp"); }},
        {"GetState", S_OK, E_FAIL, [&](uint32_t r) { return manager->GetState(r, &state); }},
        {"ShowText2", S_OK, E_FAIL, [&](uint32_t r) { return manager->ShowText2(r, L"a", 0xFF, 1, 2, 3, 4); }},
        {"ShowText3", S_OK, E_FAIL, [&](uint32_t r) { return manager->ShowText3(r, 2, L"a", 0xFF, 1, 2, 3, 4); }},
        {"SetDisplayMode", S_OK, E_FAIL, [&](uint32_t r) { return manager->SetDisplayMode(r, 2); }},
        {"ReadLastFrame", E_FAIL, E_FAIL, [&](uint32_t r) { return manager->ReadLastFrame(r, nullptr, &length); }},
        {"SetRawDataCallback", S_OK, S_OK, [&](uint32_t r) { return manager->SetRawDataCallback(r, 1, nullptr); }},
        {"SetRenderWnd", S_OK, S_OK, [&](uint32_t r) { return manager->SetRenderWnd(r, hwnd); }},
        {"GetDrawRect", S_OK, E_FAIL, [&](uint32_t r) { return manager->GetDrawRect(r, &rect); }},
        {"GetWndRect", S_OK, E_FAIL, [&](uint32_t r) { return manager->GetWndRect(r, &rect); }},
        {"SetWndRect", S_OK, E_FAIL, [&](uint32_t r) { return manager->SetWndRect(r, &rect); }},
    };
    for (const Slot& s : slots)
    {
        EXPECT_EQ(s.call(id), s.known) << s.name;
        EXPECT_EQ(s.call(unknown), s.other) << s.name << " of an unknown render";
    }
    // The render is known in these five calls, so the null pointer alone causes the result. For
    // `ReadLastFrame` it is the length pointer that counts: the table's call with a null buffer
    // and a valid length gave E_FAIL instead.
    EXPECT_EQ(manager->GetState(id, nullptr), E_POINTER);
    EXPECT_EQ(manager->ReadLastFrame(id, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(manager->GetDrawRect(id, nullptr), E_POINTER);
    EXPECT_EQ(manager->GetWndRect(id, nullptr), E_POINTER);
    EXPECT_EQ(manager->SetWndRect(id, nullptr), E_POINTER);

    // The last two numbers are the right and bottom edges, not a width and a height, so they come
    // back as 330 and 260.
    const WRect set{10, 20, 330, 260};
    ASSERT_EQ(manager->SetWndRect(id, &set), S_OK);
    WRect got{};
    ASSERT_EQ(manager->GetWndRect(id, &got), S_OK);
    EXPECT_EQ(got.right, 330) << "the override";
    EXPECT_EQ(got.bottom, 260);

    // The closing bracket matters: the table also called each method with 101, and `dwRenderID[1]`
    // does not match inside `dwRenderID[101]`.
    const std::string idText = "dwRenderID[" + std::to_string(id) + "]";
    for (const std::string& line :
         {"CVideoRenderManager::SetSyncTime " + idText, "CVideoRenderManager::Show " + idText + " bShow[1]",
          "CVideoRenderManager::SavePicture " + idText, "CVideoRenderManager::SetDisplayMode " + idText + " mode[2]",
          "CVideoRenderManager::SetRawDataCallback " + idText, "CVideoRenderManager::SetRenderWnd " + idText})
        EXPECT_GE(log.Count("Call Interface " + line), 1u) << line;
    // The text stops at the bracket because the window's address differs from run to run.
    EXPECT_EQ(log.Count("Call Interface CVideoRenderManager::AddRender hWnd["), 1u);
    EXPECT_EQ(manager->Release(), 0u);
}

TEST(VideoRenderManagerComponent, FrameworkExitStopsTheRenders)
{
    RenderFramework framework;
    IVideoRenderManager* manager = MakeRenderManager(&framework);
    ASSERT_NE(manager, nullptr);
    const WBASE_NOTIFY notify = RenderNotify();
    uint32_t id = 0;
    ASSERT_EQ(manager->AddRender(nullptr, &notify, &id), S_OK);
    // Succeeds before the exit, so the E_FAIL of the same call afterwards can only come from the
    // exit.
    ASSERT_EQ(manager->Show(id, true), S_OK);
    // The exit is run for this framework object. It ends the renders but not the manager, which
    // still answers calls and is destroyed by its own last `Release()`.
    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
    EXPECT_EQ(manager->Show(id, true), E_FAIL) << "the renders are gone with their threads";
    EXPECT_EQ(manager->Release(), 0u);
}

} // namespace
