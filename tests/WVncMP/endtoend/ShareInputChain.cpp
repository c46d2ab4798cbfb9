#include "ShareInputChain.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "WVncMP/mem/IVncFrameSink.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/share/ShareTestServer.h"
#include "viewerinput/EventFilter.h"
#include "viewerprefs/PrefController.h"
#include "vnchost/CVncHostMP.h"
#include "vnchost/VncHostConfig.h"

#include <string_view>
#include <thread>

namespace e2e {

namespace {

constexpr GUID kShare = {0x7E570072, 0x0072, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint32_t kCode = 0x72E2E;
constexpr uint32_t kHostUser = 7201;
constexpr uint32_t kViewerUser = 7202;

bool NeedsShift(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || std::u16string_view(u"~!@#$%^&*()_+{}|:\"<>?").find(c) != std::u16string_view::npos;
}

} // namespace

ShareInputChain::ShareInputChain(IComponentFactory* factory)
    : m_factory(factory), m_server(std::make_unique<testbed::share::ShareTestServer>())
{
}

ShareInputChain::~ShareInputChain()
{
    // The viewer goes first: its window withdraws the view's callbacks before the view and its
    // filter go with the factory.
    if (m_viewer) {
        m_viewer->StopView();
        m_viewer->Release();
    }
    if (m_host) {
        m_host->StopHost();
        m_host->Release();
    }
    if (m_sessions) {
        m_sessions->Stop();
        m_sessions->Release();
    }
    m_server->Stop();
}

bool ShareInputChain::CountHostEvent(uint32_t, void*, uint64_t, uint32_t event, void* user)
{
    if (event == 1)
        ++static_cast<ShareInputChain*>(user)->m_hostLogins;
    return true;
}

bool ShareInputChain::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string ShareInputChain::Start(const Options& options)
{
    IVncFrameSink* const sink = options.sink;
    if (!m_server->Start(m_factory))
        return "the relay did not start";
    m_server->UseManualClock();
    m_server->RegisterShare(kShare, kCode);
    if (m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                   reinterpret_cast<void**>(&m_sessions)) != S_OK)
        return "no session manager";
    m_sessions->Start(false);

    // The viewer is made first: the desktop-share module's first component sets the module up,
    // which registers the Video encoding. A host made on parts goes around the module and, made
    // first, would share in raw pixels, unlike the module's own host.
    if (m_factory->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr, reinterpret_cast<void**>(&m_viewer)) !=
        S_OK)
        return "no viewer component";
    if (options.hostParts) {
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* unknown =
            vnchost::CVncHostMP::CreateWith(nullptr, m_factory, options.hostParts(), &hr);
        if (hr != S_OK || !unknown ||
            unknown->NonDelegatingQueryInterface(IID_IVncHostMP, reinterpret_cast<void**>(&m_host)) != S_OK)
            return "no host on the parts given";
    } else if (m_factory->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr,
                                          reinterpret_cast<void**>(&m_host)) != S_OK)
        return "no host component";
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &ShareInputChain::CountHostEvent;
    notify.pUserData = this;
    if (m_host->Initialize(m_sessions, &notify, nullptr, nullptr) != S_OK)
        return "the host did not initialise";
    VncHostConfig hostConfig;
    hostConfig.bAcceptKeyboardEvent = options.hostAcceptsInput ? 1 : 0;
    hostConfig.bAcceptPointerEvent = options.hostAcceptsInput ? 1 : 0;
    hostConfig.bShareSound = 0;
    // Both ends reach the relay's session layer directly, as a deployed relay is reached: the
    // pausable path in front of its TCP listen would add a hop of its own to every input.
    const std::string hostLink = options.hostOverKcp ? m_server->KcpLink() : m_server->DirectTcpLink();
    if (m_host->StartHost(&kShare, kHostUser, kCode, m_server->AppID(), hostLink.c_str(), &hostConfig) != S_OK)
        return "the host did not start";
    if (!m_server->WaitFor([&] { return m_hostLogins.load() > 0 && m_server->HostReady(kShare, kHostUser); }))
        return "the host did not log in";

    const WBASE_NOTIFY target = m_owner.Target();
    if (m_viewer->Initialize(m_sessions, &target) != S_OK)
        return "the viewer did not initialise";
    VncViewConfig viewConfig;
    if (sink) {
        if (m_viewer->SetViewOption(reinterpret_cast<uintptr_t>(sink)) != S_OK)
            return "the viewer took no frame sink";
    } else {
        if (!options.viewParent)
            m_views.emplace(kViewWidth, kViewHeight);
        viewConfig.hWndParent = options.viewParent ? options.viewParent : &m_parent;
        viewConfig.rcView = {0, 0, kViewWidth, kViewHeight};
    }
    viewConfig.bSendKeyboardEvent = options.viewerSendsInput ? 1 : 0;
    viewConfig.bSendPointerEvent = options.viewerSendsInput ? 1 : 0;
    if (m_viewer->StartView(&kShare, kViewerUser, kHostUser, kCode, m_server->AppID(), m_server->DirectTcpLink().c_str(),
                            &viewConfig) != S_OK)
        return "the viewer did not start";
    if (m_owner.Codes(1) != std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK})
        return "the viewer did not log in";
    if (!m_server->WaitFor([&] { return m_server->ReadyViewers(kShare, kHostUser) == 1; }))
        return "the viewer's handshake did not finish";
    // The application's view comes on the caller's main thread, which is the caller's to run.
    if (sink || options.viewParent)
        return {};

    // The view comes with the first picture; input needs its callbacks and image rectangle.
    if (!WaitFor(
            [&] {
                m_view = m_views->Last();
                return m_view && m_view->PointerEventCB() && m_view->KeyEventCB() && m_view->ImageW() > 0 &&
                       m_view->ImageRect().width > 0 && !m_view->Frames().empty();
            },
            std::chrono::seconds(30)))
        return "the viewer's view never showed a picture";
    const viewerprefs::Profile profile(
        platform::PlistValue(viewerprefs::PrefController::DefaultProfileDictionary()), "Default", 0.5);
    auto filter = std::make_unique<vncview::input::EventFilter>(m_timers, profile);
    filter->SetView(m_view.get());
    m_view->SetEventFilter(std::move(filter));
    return {};
}

vncview::view::ViewPoint ShareInputChain::ViewPointFor(int x, int y) const
{
    // The connection maps a view point (vx, vy) to the pixel (W * (vx - ox) / w,
    // H * (oy + h - vy) / h), taking whole view points.
    const vncview::view::ViewRect r = m_view->ImageRect();
    const double W = m_view->ImageW(), H = m_view->ImageH();
    return {r.x + x * r.width / W, r.y + r.height - y * r.height / H};
}

void ShareInputChain::Click(int x, int y)
{
    vncview::view::ViewEvent e;
    e.location = ViewPointFor(x, y);
    e.timestamp = m_timers.Now();
    m_view->MouseDown(e);
    m_view->MouseUp(e);
}

void ShareInputChain::Press(uint16_t character, uint32_t flags)
{
    vncview::view::ViewEvent e;
    e.characters = std::u16string(1, static_cast<char16_t>(character));
    e.charactersIgnoringModifiers = e.characters;
    e.modifierFlags = flags;
    e.timestamp = m_timers.Now();
    m_view->KeyDown(e);
    m_view->KeyUp(e);
}

void ShareInputChain::Type(const std::u16string& text)
{
    for (const char16_t c : text) {
        const bool shift = NeedsShift(c);
        vncview::view::ViewEvent flags;
        flags.timestamp = m_timers.Now();
        if (shift) {
            flags.modifierFlags = vncview::view::kShiftKeyMask;
            m_view->FlagsChanged(flags);
        }
        Press(c, shift ? vncview::view::kShiftKeyMask : 0);
        if (shift) {
            flags.modifierFlags = 0;
            m_view->FlagsChanged(flags);
        }
    }
}

size_t ShareInputChain::PresentedFrames() const
{
    return m_view ? m_view->Frames().size() : 0;
}

} // namespace e2e
