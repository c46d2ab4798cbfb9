// The door through which the application reaches the core: starts and stops the data container,
// tells which entry step the conference states are at, hands out the configuration and
// participant facades, and forwards the container's operations with their records converted to
// and from value objects. Everything but the two folders and the language code lives in the
// container (the one the bridge drives, BridgeDataContainer). Main thread only, but for
// getInstance.
#pragma once

#include "bridge/ConfConfigAdaptor.h"
#include "bridge/UserMgrAdaptor.h"
#include "bridge/objects/FileListItemObj.h"
#include "bridge/objects/GroupRoomInfoObj.h"
#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/MediaParamObjects.h"
#include "bridge/objects/NetworkParamObj.h"
#include "bridge/objects/RoomInfoObj.h"

#include <QList>
#include <QString>

#include <memory>

namespace multiwhiteboard {
class IMultiWhiteBoardNotify;
class IWMultiWhiteBoard;
} // namespace multiwhiteboard

class ConfDataContainerAdaptor
{
public:
    // The one shared adaptor, made on first use from any thread; it lives until the process ends.
    static ConfDataContainerAdaptor* getInstance();
    // The port the product's login servers are asked on when the user sets none (the start
    // script's site port, KES_LOGIN_PORT, or the product's own).
    static quint32 defaultLoginPort();

    ConfDataContainerAdaptor() = default;
    ConfDataContainerAdaptor(const ConfDataContainerAdaptor&) = delete;
    ConfDataContainerAdaptor& operator=(const ConfDataContainerAdaptor&) = delete;

    // The per-user data folder; set before initDataContainer.
    const QString& str_localDirPath() const { return m_localDirPath; }
    void setStr_localDirPath(const QString& path) { m_localDirPath = path; }
    const QString& str_appLanCodeString() const { return m_appLanCode; }
    void setStr_appLanCodeString(const QString& code) { m_appLanCode = code; }
    // The application's resource folder, where the product's "config.xml" is looked up: the
    // folder "resources" beside the program unless set.
    QString ResourceDirPath() const;
    void SetResourceDirPath(const QString& path) { m_resourceDirPath = path; }
    // The facades: null until initDataContainer has started the core, then never replaced.
    std::shared_ptr<ConfConfigAdaptor> config() const { return m_config; }
    std::shared_ptr<UserMgrAdaptor> userMgr() const { return m_userMgr; }

    // Installs the Qt main-thread hand-over, then starts the core from the resource folder's
    // "config.xml" and the data folder. False, with the core not started and no facades, when
    // there is no "config.xml"; the core logs its own start failures. loadConfig, then
    // startCore.
    bool initDataContainer();
    // The first half: the hand-over, the product's and the user's configuration, the facades
    // and the conference states, all that a window needs to show what is stored. False as
    // initDataContainer.
    bool loadConfig();
    // The second half, once until releaseDataContainer: the core's threads, log files, sockets
    // and network start. False before a loadConfig that found "config.xml"; later calls do
    // nothing.
    bool startCore();
    bool coreStarted() const { return m_coreStarted; }
    void releaseDataContainer();
    // 1 login, 2 room selection, 3 start-up room, 4 meeting; 0 for every other state.
    int getAppStep();
    void destroyComponent();
    void exitRoom();
    bool readySwitchGroupRoom(quint32 groupRoomID);
    bool readySwitchMainRoom();
    bool isGroupRoomMode();
    void closeLoginSession();
    void closeMainSession();
    void closeMainRoomSessionID();
    void resetErrorCode();

    // Chooses the stored video parameters of the six local video media before the meeting
    // window opens: unchanged for the same user in the same room as last time, else the room's
    // setting or the default rows, capped by the product's limits and snapped to a camera size.
    void initVideoParam();
    // The stored key-frame interval, encoder mode, encoder and auto-adjust switch of that
    // capture device override the object's; the container's result.
    bool applyVideoParam(const std::shared_ptr<VideoParamObj>& param);
    // The container's result; its last error code tells a failed capture (256) or playback (257)
    // start.
    bool applyAudioParam(const std::shared_ptr<AudioParamObj>& param);
    bool applyCameraParem(const std::shared_ptr<CameraParamObj>& param, quint8 mediaID);
    bool setVideoDeviceParam(quint8 mediaIndex);
    void enableVideoDevices(bool enable);
    bool startAudioDevices();
    void initAudioDevName();
    bool modifyDeviceMap(qint64 cameraID);
    bool modifyDefaultDevice(qint64 cameraID);
    // False without a media processor (outside a meeting).
    bool startRecvVideo(quint32 userID, quint32 renderID, quint32 mediaID);
    void stopRecvVideo(quint32 userID, quint32 mediaID);
    void startRecvUserAudio(quint32 userID);
    void stopRecvUserAudio(quint32 userID);
    // False only for a null object.
    bool applyNetParam(const std::shared_ptr<NetworkParamObj>& param);

    // The current room becomes that id with no node id and the product's room application id.
    void setCurrentRoomInfoByID(quint64 roomID);
    // The room of the room list with that id and node id (an empty node id: the front server's),
    // else only the id and node id.
    void setCurrentRoomInfo(quint64 roomID, const QString& roomNodeID);
    // The room's services are appended to lsService.
    bool getCurrentRoomInfo(const std::shared_ptr<RoomInfoObj>& room);
    bool getRoomConfig(const std::shared_ptr<RoomConfigObj>& config);
    // Null objects are skipped.
    void addRoomListInfo(const QList<std::shared_ptr<RoomInfoObj>>& rooms);
    void addGroupRoom(const QList<std::shared_ptr<GroupRoomInfoObj>>& rooms);
    // Each id (cut to 32 bits) removes the first group room that has it.
    void delGroupRoom(const QList<quint64>& roomIDs);
    // A known room takes the object's server node id, server address and token only.
    void updateGroupRoomInfo(const std::shared_ptr<GroupRoomInfoObj>& room);
    // True and the object filled from the group room of that id (mapUser then holds exactly its
    // members) when the container has one.
    bool getGroupRoomInfo(quint64 roomID, const std::shared_ptr<GroupRoomInfoObj>& room);
    // Appends one object per file of the room's file list, in order.
    void getRooFilemList(QList<std::shared_ptr<FileListItemObj>>* files);

    // The login and network parameters kept between the login window and the start-up room.
    void getLoginParamFromCache(const std::shared_ptr<LoginParamObj>& param);
    void setLoginParamToCache(const std::shared_ptr<LoginParamObj>& param);
    void getNetworkParamFromCache(const std::shared_ptr<NetworkParamObj>& param);
    // Another server port clears the cached login address link; without the proxy switch the
    // proxy type becomes none; the network component gets the proxy at once.
    void setLoginNetworkParamToCache(const std::shared_ptr<NetworkParamObj>& param);
    // All three write the cached login, then network parameters into the user configuration
    // (passwords go to the secret store, never into the file).
    void saveLoginInfoCacheToConfigOnLoginAction();
    void saveLoginInfoCacheToConfigOnStartupAction();
    void saveLoginInfoCacheToConfig(bool onLogin);

    // The meeting's whiteboard component, created for the room with that receiver of its events
    // when the container has none yet; null without a container or when the creation fails.
    multiwhiteboard::IWMultiWhiteBoard* createWhiteBoard(multiwhiteboard::IMultiWhiteBoardNotify* notify);

private:
    QString m_localDirPath;
    QString m_appLanCode;
    QString m_resourceDirPath;
    // The product's "config.xml" that loadConfig found; empty before.
    QString m_productConfig;
    bool m_coreStarted = false;
    std::shared_ptr<ConfConfigAdaptor> m_config;
    std::shared_ptr<UserMgrAdaptor> m_userMgr;
};
