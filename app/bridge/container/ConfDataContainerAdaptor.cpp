/*
 * Drives the core's data container for the application and keeps the start-up state around it.
 * Starting has two steps: loadConfig finds the product file, loads the configuration and makes the
 * facades; startCore then starts the core and depends on the path the first step stored. The other
 * methods look the container up anew on each call and fall back to false, 0, null or no action
 * when there is none. Parameters travel through local records, so a failed conversion ends the
 * call before the container sees anything.
 */
#include "bridge/container/ConfDataContainerAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/container/InitialVideoParams.h"
#include "bridge/converters/ConfigConverters.h"
#include "bridge/converters/MediaParamConverters.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "meetingcore/confctrl/actions/LoginAddrLink.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The initialisation of a local static runs once even when several threads arrive together, so no
// lock is needed here.
ConfDataContainerAdaptor* ConfDataContainerAdaptor::getInstance()
{
    // Never freed: windows may still ask for it while the process ends.
    static ConfDataContainerAdaptor* const instance = new ConfDataContainerAdaptor;
    return instance;
}

quint32 ConfDataContainerAdaptor::defaultLoginPort()
{
    return DefaultLoginPort();
}

QString ConfDataContainerAdaptor::ResourceDirPath() const
{
    // An empty path counts as unset. The fallback is worked out on each call and not stored, so a
    // path set later takes effect at once.
    if (!m_resourceDirPath.isEmpty())
        return m_resourceDirPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
}

bool ConfDataContainerAdaptor::initDataContainer()
{
    // The order matters: startCore refuses to run until loadConfig has stored the product path.
    // When loading fails, startCore is not called at all.
    return loadConfig() && startCore();
}

bool ConfDataContainerAdaptor::loadConfig()
{
    // Whatever the core starts hands its events to the main thread through Qt from now on.
    InstallQtMainThreadDispatcher();
    const QFileInfo product(QDir(ResourceDirPath()).filePath(QStringLiteral("config.xml")));
    CConfDataContainer* container = BridgeDataContainer();
    // Both checks come before any member changes, so a failed load leaves the stored path and the
    // facades as they were. A folder named "config.xml" does not count as a file. The dispatcher
    // stays installed even when this fails.
    if (!product.isFile() || !container)
        return false;
    // This path is also the sign that loading succeeded; startCore tests it for being empty.
    m_productConfig = product.absoluteFilePath();
    // The configuration is loaded before the facades are made from the container below. The UTF-8
    // buffers are temporaries that live only until this call returns, so the pointers are good for
    // the call alone.
    container->InitConfig(m_productConfig.toUtf8().constData(), m_localDirPath.toUtf8().constData());
    // A repeated load runs InitConfig again but keeps the existing facades, so shared pointers
    // handed out earlier still refer to the current ones.
    if (!m_config)
        m_config = std::make_shared<ConfConfigAdaptor>(container->GetConfConfig());
    if (!m_userMgr)
        m_userMgr = std::make_shared<UserMgrAdaptor>(&container->m_userManager);
    return true;
}

bool ConfDataContainerAdaptor::startCore()
{
    CConfDataContainer* container = BridgeDataContainer();
    // The product path is only tested here; the container already received it in loadConfig.
    if (m_productConfig.isEmpty() || !container)
        return false;
    if (!m_coreStarted)
    {
        // Set before Init, so a startCore reached from inside Init would not start the core a
        // second time. The true returned below means that the start was made, now or earlier, and
        // does not report how Init went.
        m_coreStarted = true;
        container->Init("", m_localDirPath.toUtf8().constData());
    }
    return true;
}

void ConfDataContainerAdaptor::releaseDataContainer()
{
    // Release is called whether or not the core was started. The product path and the facades
    // stay, so startCore can pass its check again without another loadConfig.
    if (CConfDataContainer* container = BridgeDataContainer())
        container->Release();
    // A later start starts it again.
    m_coreStarted = false;
}

int ConfDataContainerAdaptor::getAppStep()
{
    CConfDataContainer* container = BridgeDataContainer();
    // The controller can be missing even when the container exists, so both are tested before the
    // state is read.
    const ConfStateController* controller = container ? container->GetStateController() : nullptr;
    if (!controller)
        return 0;
    // Translates the core's state ids into the application's own step numbers, which are not the
    // same: state 5 gives step 3, while state 4 has no case and gives 0. A new entry window needs
    // its own case here, or its state reads as 0.
    switch (controller->GetCurStateID())
    {
    case 2:
        return 1; // login window
    case 3:
        return 2; // room selection
    case 5:
        return 3; // start-up room
    case 6:
        return 4; // meeting
    default:
        return 0; // no entry window owns the application
    }
}

void ConfDataContainerAdaptor::destroyComponent()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->DestroyComponent();
}

multiwhiteboard::IWMultiWhiteBoard* ConfDataContainerAdaptor::createWhiteBoard(
    multiwhiteboard::IMultiWhiteBoardNotify* notify)
{
    CConfDataContainer* container = BridgeDataContainer();
    return container ? container->CreateWhiteBoard(notify) : nullptr;
}

void ConfDataContainerAdaptor::exitRoom()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->ExitRoom();
}

bool ConfDataContainerAdaptor::readySwitchGroupRoom(quint32 groupRoomID)
{
    CConfDataContainer* container = BridgeDataContainer();
    // A missing container and a refusal by the container both read as false, so the caller cannot
    // tell them apart.
    return container && container->ReadySwitchGroupRoom(groupRoomID);
}

bool ConfDataContainerAdaptor::readySwitchMainRoom()
{
    CConfDataContainer* container = BridgeDataContainer();
    return container && container->ReadySwitchMainRoom();
}

bool ConfDataContainerAdaptor::isGroupRoomMode()
{
    CConfDataContainer* container = BridgeDataContainer();
    return container && container->m_bGroupRoomMode;
}

void ConfDataContainerAdaptor::closeLoginSession()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->CloseLoginSession();
}

void ConfDataContainerAdaptor::closeMainSession()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->CloseMainSession();
}

void ConfDataContainerAdaptor::closeMainRoomSessionID()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->CloseMainRoomSession();
}

void ConfDataContainerAdaptor::resetErrorCode()
{
    // Clears the container's field directly. A code other than 0 found later was therefore set
    // after this call.
    if (CConfDataContainer* container = BridgeDataContainer())
        container->m_nLastErrorCode = 0;
}

void ConfDataContainerAdaptor::initVideoParam()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        ChooseInitialVideoParams(*container);
}

bool ConfDataContainerAdaptor::applyVideoParam(const std::shared_ptr<VideoParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    // The configuration is needed as well as the container, because the stored encoder settings
    // are read from it below.
    if (!param || !container || !container->GetConfConfig())
        return false;
    // The settings window chooses size, rate and quality; the encoder settings stay the stored
    // ones of that capture device.
    VideoParam stored;
    // The device index is cut to 8 bits for the lookup, so 258 would read the row of device 2.
    container->GetConfConfig()->ReadVideoParam(stored, static_cast<uint8_t>(param->nCapDevIndex));
    // These four values are written into the caller's own object before it is converted, so the
    // caller sees the stored settings in it afterwards, even if the container then refuses them.
    param->nKeyFrameInterval = stored.nKeyFrameInterval;
    param->nEncoderMode = stored.nEncoderMode;
    param->nEncoderID = stored.nEncoderID;
    param->bAutoAdjust = static_cast<qint8>(stored.bAutoAdjust);
    VideoParam record;
    OCTOCPP_VideoParam(param, &record);
    return container->ApplyVideoParam(record, 0);
}

bool ConfDataContainerAdaptor::applyAudioParam(const std::shared_ptr<AudioParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    AudioParam record;
    // The container is tested first, so without one no conversion is tried. A failed conversion
    // returns before any device setting is touched.
    if (!container || !OCTOCPP_AudioParam(param, &record))
        return false;
    return container->ApplyAudioParam(record, 0);
}

bool ConfDataContainerAdaptor::applyCameraParem(const std::shared_ptr<CameraParamObj>& param, quint8 mediaID)
{
    CConfDataContainer* container = BridgeDataContainer();
    CameraParam record;
    if (!container || !OCTOCPP_CameraParam(param, &record))
        return false;
    return container->ApplyCameraParam(record, mediaID);
}

bool ConfDataContainerAdaptor::setVideoDeviceParam(quint8 mediaIndex)
{
    CConfDataContainer* container = BridgeDataContainer();
    return container && container->SetVideoDeviceParam(mediaIndex);
}

void ConfDataContainerAdaptor::enableVideoDevices(bool enable)
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->EnableVideoDevices(enable);
}

bool ConfDataContainerAdaptor::startAudioDevices()
{
    CConfDataContainer* container = BridgeDataContainer();
    return container && container->StartAudioDevices();
}

void ConfDataContainerAdaptor::initAudioDevName()
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->InitAudioDevName();
}

bool ConfDataContainerAdaptor::modifyDeviceMap(qint64 cameraID)
{
    CConfDataContainer* container = BridgeDataContainer();
    // The container takes a signed 32-bit id; only camera ids within that range come through the
    // cast unchanged.
    return container && container->ModifyDeviceMap(static_cast<int32_t>(cameraID));
}

bool ConfDataContainerAdaptor::modifyDefaultDevice(qint64 cameraID)
{
    CConfDataContainer* container = BridgeDataContainer();
    return container && container->ModifyDefaultDevice(static_cast<int32_t>(cameraID));
}

bool ConfDataContainerAdaptor::startRecvVideo(quint32 userID, quint32 renderID, quint32 mediaID)
{
    CConfDataContainer* container = BridgeDataContainer();
    // The media id is cut to 8 bits, so 257 becomes 1. stopRecvVideo makes the same cut, so a
    // start and a stop given the same number address the same medium.
    return container && container->StartRecvVideo(userID, renderID, static_cast<uint8_t>(mediaID));
}

void ConfDataContainerAdaptor::stopRecvVideo(quint32 userID, quint32 mediaID)
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->StopRecvVideo(userID, static_cast<uint8_t>(mediaID));
}

void ConfDataContainerAdaptor::startRecvUserAudio(quint32 userID)
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->StartRecvUserAudio(userID);
}

void ConfDataContainerAdaptor::stopRecvUserAudio(quint32 userID)
{
    if (CConfDataContainer* container = BridgeDataContainer())
        container->StopRecvUserAudio(userID);
}

bool ConfDataContainerAdaptor::applyNetParam(const std::shared_ptr<NetworkParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    NetworkParam record;
    if (!container || !OCTOCPP_NetworkParam(param, &record))
        return false;
    // The true that follows says only that the object could be converted and was handed over; it
    // carries no result from the container.
    container->ApplyNetParam(record);
    return true;
}

void ConfDataContainerAdaptor::getLoginParamFromCache(const std::shared_ptr<LoginParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    // Without a container the object keeps its old values, and the caller gets no sign of it.
    if (!container || !param)
        return;
    LoginParam record;
    container->GetLoginInfoFromCache(record);
    CPPTOOC_LoginParam(record, param);
}

void ConfDataContainerAdaptor::setLoginParamToCache(const std::shared_ptr<LoginParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    // A fresh record: the object's lists are appended to the record's.
    LoginParam record;
    // When the conversion fails the cache keeps its previous login parameters; the method reports
    // nothing.
    if (container && OCTOCPP_LoginParam(param, &record))
        container->SetLoginInfoToCache(record);
}

void ConfDataContainerAdaptor::getNetworkParamFromCache(const std::shared_ptr<NetworkParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container || !param)
        return;
    NetworkParam record;
    container->GetLoginNetworkParamFromCache(record);
    CPPTOOC_NetworkParam(record, param);
}

void ConfDataContainerAdaptor::setLoginNetworkParamToCache(const std::shared_ptr<NetworkParamObj>& param)
{
    CConfDataContainer* container = BridgeDataContainer();
    NetworkParam record;
    if (container && OCTOCPP_NetworkParam(param, &record))
        container->SetLoginNetworkParamToCache(record);
}

void ConfDataContainerAdaptor::saveLoginInfoCacheToConfigOnLoginAction()
{
    // Both named actions run the same code; the flag has no effect on what is written.
    saveLoginInfoCacheToConfig(true);
}

void ConfDataContainerAdaptor::saveLoginInfoCacheToConfigOnStartupAction()
{
    saveLoginInfoCacheToConfig(false);
}

// Writes what is in the container's caches, not what a window holds. Changed values must first go
// through setLoginParamToCache and setLoginNetworkParamToCache, or the older cached ones are
// saved.
void ConfDataContainerAdaptor::saveLoginInfoCacheToConfig(bool /*onLogin*/)
{
    CConfDataContainer* container = BridgeDataContainer();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    // Covers a missing container too, since the configuration is null in that case; the uses of
    // the container below rely on this.
    if (!config)
        return;
    LoginParam login;
    container->GetLoginInfoFromCache(login);
    config->WriteLoginParam(login);
    NetworkParam network;
    container->GetLoginNetworkParamFromCache(network);
    config->WriteNetParam(network);
}
