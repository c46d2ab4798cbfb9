// The description of the computer the client runs on, gathered afresh on every call: processor,
// system name and version, host name, DMI model and vendor, and the device identifier of the
// usage-statistics agent. The sysfs and os-release roots can be moved for tests. Safe on any
// thread: the device report, the local feature requests and the core's client-property queries
// gather on their own threads.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

struct DeviceInfos : ValueObject
{
    QString deviceId;
    // Left empty by getDeviceInfo.
    std::optional<qint64> bpartnerId;
    QString deviceName;
    QString osVersion;
    QString brand;
    QString cpuModel;
    QString deviceModel;
    QString manufacturer;
    QString os;
};

// Where the host facts are read: "<sysfsRoot>/class/dmi/id/…" and "<osReleaseRoot>/etc/os-release"
// (else "<osReleaseRoot>/usr/lib/os-release"), and the device identifier to report.
struct HostFactSources
{
    QString sysfsRoot = QStringLiteral("/sys");
    QString osReleaseRoot = QStringLiteral("/");
    QString deviceId;
};

class ArchiveDeviceInfos
{
public:
    ArchiveDeviceInfos() = delete;

    static std::shared_ptr<DeviceInfos> getDeviceInfo();
    // The processor's name from the table of processor types (X86_64, ARM64, …).
    static QString cpuType();
    // uname's sysname.
    static QString systemName();
    // The model identifier up to its first ",".
    static QString machineName();
    // The model identifier whole: no table of marketing names is shipped.
    static QString machineInfo();
    // The UUID kept in the secret store under the application id, made and stored when absent.
    static QString getDeviceUUID();

    // The processor type and subtype a uname machine text stands for (x86_64: 16777223 and 3);
    // type 0 for one the table does not know.
    static std::pair<int, int> ProcessorType(const QString& machine);
    // The table's name of a processor type, with the subtype's name for the VAX; empty when the
    // type is not in the table.
    static QString CpuTypeName(int type, int subtype);
    // The DMI product name, "Unknown Mac" when it cannot be read.
    static QString ModelIdentifier();

    // Replaces the sources (the program sets the device identifier at start-up).
    static void SetHostFactSources(const HostFactSources& sources);
    static HostFactSources GetHostFactSources();
};
