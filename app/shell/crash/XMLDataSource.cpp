/*
 * Collects the values for Report.xml in two stages. CrashReportFacts::Read takes a snapshot of the
 * client configuration and the stored defaults on the main thread; an XMLDataSource is later built
 * from that snapshot without touching either source. The caller copies the last meeting's fields
 * over and then calls runInfo to compose the summary line.
 */
#include "shell/crash/XMLDataSource.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/ShellDefaults.h"

#include <QDateTime>

#include <sys/utsname.h>

namespace {

// The kernel's name, such as "Linux", without a release number; empty when uname fails.
QString SystemName()
{
    utsname names{};
    return uname(&names) == 0 ? QString::fromLocal8Bit(names.sysname) : QString();
}

// A text key as stored; "configLastUserID" is a number once a meeting has run.
QString TextOf(const platform::UserDefaults& defaults, const char* key, const QString& fallback)
{
    // A stored number 42 becomes "42"; a missing key or a value of another type gives the
    // fallback.
    const auto value = defaults.Object(key);
    if (!value)
        return fallback;
    if (value->IsInteger())
        return QString::number(value->IntegerValue());
    if (value->IsString())
        return QString::fromStdString(value->StringValue());
    return fallback;
}

} // namespace

CrashReportFacts CrashReportFacts::Read(const platform::UserDefaults& defaults)
{
    CrashReportFacts facts;
    auto client = std::make_shared<ClientConfigObj>();
    // Without a running configuration the product id and version keep whatever a new
    // ClientConfigObj holds.
    if (auto config = ConfDataContainerAdaptor::getInstance()->config())
        config->ReadClientConfig(client);
    facts.productId = client->strProductID;
    facts.version = client->strClientVersion;
    // Each field passes its own start value as the fallback, so a key that was never stored leaves
    // it unchanged.
    facts.userRight = TextOf(defaults, shell::kConfigUserRight, facts.userRight);
    facts.dataState = TextOf(defaults, shell::kConfigDataState, facts.dataState);
    facts.roomId = TextOf(defaults, shell::kConfigRoomID, facts.roomId);
    facts.roomName = TextOf(defaults, shell::kConfigRoomName, facts.roomName);
    facts.roomSrvAddr = TextOf(defaults, shell::kConfigRoomSrvAddr, facts.roomSrvAddr);
    facts.loginSrvAddr = TextOf(defaults, shell::kConfigLastloginSrvAddr, facts.loginSrvAddr);
    facts.userName = TextOf(defaults, shell::kConfigLastUserName, facts.userName);
    facts.userId = TextOf(defaults, shell::kConfigLastUserID, facts.userId);
    return facts;
}

// Only the product id, version, user name and user id come from the facts here. The meeting fields
// get fixed start values until the caller overwrites them.
XMLDataSource::XMLDataSource(const CrashReportFacts& facts)
    : root(QStringLiteral("root")),
      time(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
      osinfo(SystemName()),
      productid(facts.productId),
      product(QString::fromUtf8(kCrashReportProductTitle)),
      version(facts.version),
      device{QStringLiteral("麦克风"), QStringLiteral("扬声器"), QStringLiteral("USB 视频设备")},
      userRight(QStringLiteral("0")),
      dataState(QStringLiteral("0")),
      roomId(QStringLiteral("0")),
      roomName(QStringLiteral(";")),
      loginSrvAddr(QStringLiteral(";")),
      audioState(QStringLiteral("0")),
      roomSrvAddr(QStringLiteral(";")),
      m_userName(facts.userName),
      m_userId(facts.userId)
{
    code = QStringLiteral("2001");
    text = QStringLiteral("crash");
    runInfo();
}

void XMLDataSource::runInfo()
{
    // Each value is put into its own piece before the pieces are joined, so a room name containing
    // "%1" is not replaced by a later value.
    runinfo = QStringLiteral("LoginSrvAddr:%1;").arg(loginSrvAddr) + QStringLiteral("RoomSrvAddr:%1").arg(roomSrvAddr) +
              QStringLiteral("UserName:%1").arg(m_userName) + QStringLiteral(";UserID:%1").arg(m_userId) +
              QStringLiteral(";Right:%1").arg(userRight) + QStringLiteral(";AudioState:%1").arg(audioState) +
              QStringLiteral(";DataState:%1").arg(dataState) + QStringLiteral(";RoomID:%1").arg(roomId) +
              QStringLiteral(";RoomName:%1").arg(roomName);
}
