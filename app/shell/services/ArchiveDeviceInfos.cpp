/*
 * Gathers the facts of the host from three places: uname, the DMI files of sysfs and os-release.
 * getDeviceInfo puts the record together from the smaller getters, which read their source again
 * on each call and keep no result. What the calls share is g_sources, handed in and out as a copy
 * under its mutex, so file reading happens without the lock. A source that cannot be read gives an
 * empty text, and the getters choose their fallbacks by that. getDeviceUUID stands apart: it goes
 * through KeychainStore and does not feed the record's deviceId.
 */
#include "shell/services/ArchiveDeviceInfos.h"

#include "platform/ISecretStore.h"
#include "shell/TQLogAdaptor.h"
#include "shell/services/KeychainStore.h"

#include <QFile>
#include <QSysInfo>
#include <QUuid>

#include <sys/utsname.h>

#include <iterator>
#include <mutex>

namespace {

// A fact file of sysfs or os-release is a line or a few dozen; more is not one of them.
constexpr qint64 kMaxFactBytes = 64 * 1024;
// Marks the 64-bit form of a processor type when or-ed into it: 7 | 0x01000000 is 16777223.
constexpr int kArch64 = 0x01000000;

// Guards g_sources; held just long enough to copy the struct in or out.
std::mutex g_sourcesMutex;
HostFactSources g_sources;

QString ReadFact(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The trim takes off the newline that ends a sysfs value. An empty file and an unreadable one
    // look the same to the callers.
    return QString::fromUtf8(file.read(kMaxFactBytes)).trimmed();
}

QString DmiFact(const char* name)
{
    return ReadFact(ArchiveDeviceInfos::GetHostFactSources().sysfsRoot + "/class/dmi/id/" + QLatin1String(name));
}

// PRETTY_NAME of os-release(5): KEY=value lines, the value optionally quoted.
QString PrettyName()
{
    // With the default root "/" the path starts with two slashes, which Linux resolves like one.
    const QString root = ArchiveDeviceInfos::GetHostFactSources().osReleaseRoot;
    QString text = ReadFact(root + "/etc/os-release");
    if (text.isEmpty())
        text = ReadFact(root + "/usr/lib/os-release");
    for (const QString& line : text.split('\n'))
    {
        if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
            continue;
        // 12 is the length of "PRETTY_NAME=", so the value starts right after the equals sign.
        QString value = line.mid(12).trimmed();
        // The quotes go only as a matching pair, and the size test keeps a lone quote from
        // counting as both ends. Escapes inside the value stay as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

utsname Uname()
{
    utsname name{};
    // A failed uname leaves a zeroed struct, so its fields read as empty texts and the machine
    // text matches no row of ProcessorType.
    if (uname(&name) != 0)
        name = utsname{};
    return name;
}

} // namespace

void ArchiveDeviceInfos::SetHostFactSources(const HostFactSources& sources)
{
    std::lock_guard lock(g_sourcesMutex);
    g_sources = sources;
}

HostFactSources ArchiveDeviceInfos::GetHostFactSources()
{
    std::lock_guard lock(g_sourcesMutex);
    return g_sources;
}

std::pair<int, int> ArchiveDeviceInfos::ProcessorType(const QString& machine)
{
    struct Row
    {
        const char* prefix;
        int type;
        int subtype;
    };
    // The first row whose text begins the machine's.
    static const Row rows[] = {
        {"x86_64", 7 | kArch64, 3}, {"amd64", 7 | kArch64, 3}, {"aarch64", 12 | kArch64, 0},
        {"arm64", 12 | kArch64, 0}, {"ppc64", 18 | kArch64, 0}, {"i386", 7, 3},
        {"i486", 7, 3},             {"i586", 7, 3},             {"i686", 7, 3},
        {"arm", 12, 0},             {"ppc", 18, 0},             {"sparc", 14, 0},
        {"m68k", 6, 0},             {"parisc", 11, 0},          {"hppa", 11, 0},
        {"vax", 1, 0},
    };
    // Row order matters because the test is for a prefix: "arm64" and "ppc64" must stand before
    // "arm" and "ppc", or a 64-bit machine would get the 32-bit type. "armv7l" passes the "arm64"
    // row and ends at "arm", giving type 12; "ppc64le" stops at "ppc64".
    for (const Row& row : rows)
        if (machine.startsWith(QLatin1String(row.prefix)))
            return {row.type, row.subtype};
    return {0, 0};
}

QString ArchiveDeviceInfos::CpuTypeName(int type, int subtype)
{
    // Types -1, 10, 13 and 15 have names here although ProcessorType has no row that yields them.
    switch (type)
    {
    case -1: return QStringLiteral("ANY");
    case 1:
    {
        static const char* const vax[] = {"_VAX_ALL", "_VAX780",  "_VAX785",  "_VAX750",  "_VAX_730",
                                          "_UVAXI",   "_UVAXII",  "_VAX8200", "_VAX8500", "_VAX8600",
                                          "_VAX8650", "_VAX8800", "_UVAXIII"};
        // A subtype outside the list gives plain "VAX"; subtype 1 gives "VAX_VAX780".
        const bool known = subtype >= 0 && subtype < static_cast<int>(std::size(vax));
        return QStringLiteral("VAX") + (known ? QLatin1String(vax[subtype]) : QLatin1String());
    }
    case 6: return QStringLiteral("MC680x0");
    case 7: return QStringLiteral("X86");
    case 10: return QStringLiteral("MC98000");
    case 11: return QStringLiteral("HPPA");
    case 12: return QStringLiteral("ARM");
    case 13: return QStringLiteral("MC88000");
    case 14: return QStringLiteral("SPARC");
    case 15: return QStringLiteral("I860");
    case 18: return QStringLiteral("POWERPC");
    case 7 | kArch64: return QStringLiteral("X86_64");
    case 12 | kArch64: return QStringLiteral("ARM64");
    case 18 | kArch64: return QStringLiteral("POWERPC64");
    default: return NewText();
    }
}

QString ArchiveDeviceInfos::cpuType()
{
    const auto [type, subtype] = ProcessorType(QString::fromUtf8(Uname().machine));
    return CpuTypeName(type, subtype);
}

QString ArchiveDeviceInfos::systemName()
{
    return QString::fromUtf8(Uname().sysname);
}

QString ArchiveDeviceInfos::ModelIdentifier()
{
    const QString product = DmiFact("product_name");
    return product.isEmpty() ? QStringLiteral("Unknown Mac") : product;
}

QString ArchiveDeviceInfos::machineName()
{
    // "Model18,3" gives "Model18"; a name without a comma comes back whole, as "Unknown Mac" does.
    return ModelIdentifier().section(',', 0, 0);
}

QString ArchiveDeviceInfos::machineInfo()
{
    return ModelIdentifier();
}

std::shared_ptr<DeviceInfos> ArchiveDeviceInfos::getDeviceInfo()
{
    auto info = std::make_shared<DeviceInfos>();
    info->deviceId = GetHostFactSources().deviceId;
    info->deviceName = QSysInfo::machineHostName();
    const QString pretty = PrettyName();
    const QString kernel = QString::fromUtf8(Uname().release);
    // A pretty name "Foo 12" with kernel "6.1" gives "Foo 12 (6.1)". Both texts go into one arg
    // call, so a "%2" inside the name is not taken for a place marker.
    info->osVersion = pretty.isEmpty() ? kernel : QStringLiteral("%1 (%2)").arg(pretty, kernel);
    info->brand = machineInfo();
    info->cpuModel = cpuType();
    info->deviceModel = machineName();
    info->manufacturer = DmiFact("sys_vendor");
    info->os = systemName();
    return info;
}

QString ArchiveDeviceInfos::getDeviceUUID()
{
    const QString service = QString::fromUtf8(platform::GetAppId());
    const std::optional<QString> stored = KeychainStore::readUuidWithService(service);
    // An empty stored text counts as absent and is replaced by a new UUID.
    if (stored && !stored->isEmpty())
        return *stored;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The new UUID is returned whether or not the store took it, so it stays the same for later
    // calls only once it has been stored.
    KeychainStore::saveUuid(uuid, service);
    TQLogAdaptor::Log(QStringLiteral("boundleid = %1, uuid = %2").arg(service, uuid));
    return uuid;
}
