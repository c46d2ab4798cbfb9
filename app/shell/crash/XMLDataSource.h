// The record behind Report.xml: the machine, the product and the last meeting as the user
// defaults remember it. The user-defaults and client-configuration values are read on the main
// thread (CrashReportFacts::Read) and handed to the packing, which runs on a worker.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class UserDefaults;
}

// What the main thread reads for a report: the client configuration's product id and version
// and the last meeting's keys (their defaults before the first meeting).
struct CrashReportFacts
{
    QString productId;
    QString version;
    QString userRight = QStringLiteral("0");
    QString dataState = QStringLiteral("0");
    QString roomId = QStringLiteral("0");
    QString roomName = QStringLiteral(";");
    QString roomSrvAddr = QStringLiteral(";");
    QString loginSrvAddr = QStringLiteral(";");
    QString userName;
    QString userId;

    // Main thread: the user defaults and the running core's client configuration.
    static CrashReportFacts Read(const platform::UserDefaults& defaults);
};

class XMLDataSource
{
public:
    // The start values; `productid` and `version` from the facts' client configuration.
    explicit XMLDataSource(const CrashReportFacts& facts = {});

    // Recomputes `runinfo` from the fields and the last meeting's user name and id.
    void runInfo();

    QString root;
    QString time;
    QString osinfo;
    QString cpuinfo;
    QString meminfo;
    QString productid;
    QString product;
    QString version;
    QString runinfo;
    QString audiocap;
    QString audioplay;
    QString videocap;
    QString error;
    std::optional<QString> item;
    QString code;
    QString text;
    std::optional<QString> desc;
    std::optional<QString> contact;
    QStringList device;
    QString userRight;
    QString dataState;
    QString roomId;
    QString roomName;
    QString loginSrvAddr;
    QString audioState;
    QString roomSrvAddr;

private:
    QString m_userName;
    QString m_userId;
};

// The product's display title in Report.xml.
inline constexpr char kCrashReportProductTitle[] = "Kestrune";
