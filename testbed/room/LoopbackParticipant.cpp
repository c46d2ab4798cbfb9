/*
 * Runs a complete sending client inside the test process: a camera, a media publisher and a
 * session manager made from the component factory, plus a puppet in the room. Start builds them in
 * order, logs in to the media server, waits for the answer that OnMediaNotify delivers on a
 * callback, and joins the room last. A step that fails goes through Fail, which calls Stop to undo
 * the earlier ones. The login flags are shared with the callback and guarded by m_loginMutex.
 */
#include "testbed/room/LoopbackParticipant.h"

#include "testbed/media/MediaTestServer.h"
#include "testbed/room/RoomPuppet.h"
#include "testbed/room/RoomTestServer.h"

#include "WVideo/IVideoDevice.h"
#include "WVideo/VideoCapEncParam.h"
#include "sessionmanager/isessionmanager.h"
#include "wbase/WSysUtil.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <chrono>
#include <utility>

namespace testbed::room {

namespace {

// How long the media login may take on the loopback address, on a loaded machine where many
// participants log in one after the other.
constexpr auto kLoginWait = std::chrono::seconds(30);

// What the camera sends: 640 x 480 at 15 frames a second, the automatic profile, so that the
// stream follows the viewers' window sizes and the network as a real participant's does.
Video_CapEnc_Param LoopbackCameraParam(int32_t cameraIndex)
{
    Video_CapEnc_Param param;
    param.nProfile = 1;
    // The camera is chosen by its place in the process's camera list, so that place must not
    // change while this participant runs.
    param.capParam.nCapDevIndex = cameraIndex;
    param.capParam.nWidth = 640;
    param.capParam.nHeight = 480;
    param.capParam.nFrameRate = 15;
    param.encParam.nFrameRate = 15;
    param.encParam.nBitRate = 600000;
    return param;
}

// The pointer comes back as void* and is cast unchecked, so T has to be the interface that iid
// names. The caller owns the result and must Release it, as Stop does.
template <typename T>
T* MakeComponent(IComponentFactory* factory, REFCLSID clsid, REFIID iid)
{
    void* out = nullptr;
    if (factory->CreateComponent(clsid, iid, nullptr, &out) != S_OK)
        return nullptr;
    return static_cast<T*>(out);
}

} // namespace

LoopbackParticipant::LoopbackParticipant(RoomTestServer& room, media::MediaTestServer& media, ParticipantRecord record,
                                         int32_t cameraIndex)
    : m_room(room), m_media(media), m_record(std::move(record)), m_cameraIndex(cameraIndex)
{
    // The record already shows the video channel as on when the participant joins, so the room
    // learns of the camera with the join itself.
    m_record.videos[kVideoChannel] = VideoChannelRecord{"Synthetic camera", kStateDone};
}

LoopbackParticipant::~LoopbackParticipant()
{
    Stop();
}

// Runs Stop, which logs out and releases the components, so it must not be called with
// m_loginMutex held.
bool LoopbackParticipant::Fail(std::string* problem, const std::string& what)
{
    if (problem)
        *problem = what;
    Stop();
    return false;
}

bool LoopbackParticipant::Start(IComponentFactory* factory, const LoopbackMedia& media, std::string* problem)
{
    if (!factory)
        return Fail(problem, "no component factory");
    m_sessions = MakeComponent<ISessionManager2>(factory, CLSID_SessionManager2, IID_ISessionManager2);
    if (!m_sessions || m_sessions->Start(false) != S_OK)
        return Fail(problem, "no session manager");
    m_camera = MakeComponent<IVideoDevice>(factory, CLSID_VideoDevice, IID_IVideoDevice);
    m_publisher = MakeComponent<IMultiAVMP>(factory, wmultiavmp::CLSID_MultiAVMP, IID_IMultiAVMP);
    if (!m_camera || !m_publisher)
        return Fail(problem, "no video device or media processor");
    Video_CapEnc_Param param = LoopbackCameraParam(m_cameraIndex);
    m_camera->SetParam(&param);
    if (m_publisher->Initialize(nullptr, nullptr, m_sessions) != S_OK)
        return Fail(problem, "the media processor did not initialise");

    // Only this participant's own id is admitted with the room's check code.
    const std::string userText = std::to_string(m_record.userID);
    char guidText[64] = {};
    WBASELIB::GUIDToString(&media.guid, guidText, sizeof(guidText));
    // Has to come before Login2, which presents the same guid, user id and check code to the media
    // server.
    m_media.RegisterLogin(guidText, userText, media.checkCode);
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &LoopbackParticipant::OnMediaNotify;
    notify.nMsgID = 1;
    // The callback gets this as a bare pointer, so the object must stay in place until Stop has
    // released the publisher.
    notify.pUserData = this;
    const std::string link = m_media.AddrLink();
    // The source is added first because the two settings after it name its channel; the chain ends
    // at the first call that fails.
    if (m_publisher->AddSource(MULTIAV_MEDIATYPE_VIDEO, kVideoChannel, m_camera, media.sessionType) != S_OK ||
        m_publisher->EnableAutoAdjust(MULTIAV_MEDIATYPE_VIDEO, kVideoChannel, true) != S_OK ||
        m_publisher->EnableAdaptiveBandwidth(MULTIAV_MEDIATYPE_VIDEO, kVideoChannel, true) != S_OK)
        return Fail(problem, "the media processor did not take the camera");
    if (m_publisher->Login2(media.guid, m_record.userID, media.checkCode, m_media.AppID(), link.c_str(), &notify,
                            false) != S_OK)
        return Fail(problem, "the media login was not sent");
    {
        std::unique_lock lock(m_loginMutex);
        // The predicate also covers an answer that came before the wait began. The wait ends early
        // on a refusal too: m_loginHeard is then true and m_loggedIn false, so no one sits out the
        // 30 seconds.
        if (!m_loginChanged.wait_for(lock, kLoginWait, [this] { return m_loginHeard; }) || !m_loggedIn)
        {
            // Released before Fail, as Stop logs out and a notification arriving then would need
            // this mutex in OnMediaNotify.
            lock.unlock();
            return Fail(problem, "the media server did not admit the participant");
        }
    }
    // Its camera is drawn and encoded only while someone watches: an idle server stays idle.
    if (!m_media.Control().GrantWhileReceived(userText, MULTIAV_MEDIATYPE_VIDEO, std::to_string(kVideoChannel)))
        return Fail(problem, "the media server could not grant the channel");

    // Joining comes last, so the room never shows a participant whose media login or channel grant
    // failed.
    m_room.AddPuppet(m_record).Join();
    m_joined = true;
    return true;
}

// Takes down whatever part of Start was reached, going by m_joined and the pointers; clearing them
// makes a second call, such as the destructor's, do nothing.
void LoopbackParticipant::Stop()
{
    if (m_joined)
        RoomPuppet(m_room, m_record.userID).Leave();
    m_joined = false;
    if (m_publisher)
    {
        // The publisher goes first because it uses both others: it holds the camera as its source
        // and was initialised with the session manager.
        m_publisher->RemoveSource(MULTIAV_MEDIATYPE_VIDEO, kVideoChannel);
        m_publisher->Logout();
        m_publisher->Release();
        m_publisher = nullptr;
    }
    if (m_camera)
    {
        m_camera->Release();
        m_camera = nullptr;
    }
    if (m_sessions)
    {
        m_sessions->Stop();
        m_sessions->Release();
        m_sessions = nullptr;
    }
}

uint32_t LoopbackParticipant::StreamID() const
{
    return m_camera ? m_camera->GetStreamId() : 0;
}

bool LoopbackParticipant::OnMediaNotify(uint32_t, void* result, uint64_t, uint32_t, void* user)
{
    auto* self = static_cast<LoopbackParticipant*>(user);
    {
        std::lock_guard lock(self->m_loginMutex);
        self->m_loginHeard = true;
        // The result is a number carried in a pointer: 1 means admitted, and any other value
        // counts as heard but refused.
        self->m_loggedIn = reinterpret_cast<uintptr_t>(result) == 1;
    }
    // Notified after the lock is released, so the woken Start can take the mutex at once.
    self->m_loginChanged.notify_all();
    return true;
}

} // namespace testbed::room
