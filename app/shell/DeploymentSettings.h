// What a deployment configures for its service back end, read from the system-wide settings
// file "<application id>/deployment.conf" in the first folder of $XDG_CONFIG_DIRS (else
// /etc/xdg) that holds one: the five application keys, the usage-statistics base addresses and
// the base address of the privacy page, and a certificate authority file that HTTPS and FTPS
// exchanges with the deployment's own servers trust besides the system's authorities. Without the file the keys are placeholders of 32 digits
// and the addresses empty, so nothing is ever sent to a service nobody configured.
//
//   [AppKeys]   StandardRelease, StandardDevelopment, OtherRelease, OtherDevelopment, PrivateCloud
//   [Analysis]  ReleaseUrl, TestUrl
//   [Privacy]   BaseUrl
//   [Tls]       CaFile
//   [Crash]     Host, UserName, Password, RequireTls (the FTP server of crash reports; without a
//               host no crash report is packed or sent; reports go over TLS only, unless
//               RequireTls is set to false, which lets them go in the clear where the server
//               offers no TLS)
//   [Update]    StorePrefix, StorePage (the application store's web address that marks a
//               download address as the store's, and the product's page there; both empty on
//               Linux, where no store exists, so no address is taken for the store's)
//   [Quit]      TimeLimitSeconds (how long a quit asked for by a signal may take before the
//               process ends anyway; 5 by default, at least 1 and at most 300)
#pragma once

#include <QString>

namespace shell {

struct DeploymentSettings
{
    QString standardReleaseKey = QStringLiteral("00000000000000000000000000000001");
    QString standardDevelopmentKey = QStringLiteral("00000000000000000000000000000002");
    QString otherReleaseKey = QStringLiteral("00000000000000000000000000000003");
    QString otherDevelopmentKey = QStringLiteral("00000000000000000000000000000004");
    // Written in upper-case digits.
    QString privateCloudKey = QStringLiteral("00000000000000000000000000000005");
    QString analysisReleaseUrl;
    QString analysisTestUrl;
    QString privacyBaseUrl;
    // Empty: the system's authorities alone.
    QString caFile;
    QString crashHost;
    QString crashUserName = QStringLiteral("errorreport");
    QString crashPassword = QStringLiteral("plornbuvick");
    // Refuse a crash server that does not offer TLS; false (only ever from the file) lets a
    // report go in the clear, TLS still used where offered.
    bool crashRequireTls = true;
    QString updateStorePrefix;
    QString updateStorePage;
    int quitTimeLimitSeconds = kDefaultQuitTimeLimitSeconds;

    static constexpr int kDefaultQuitTimeLimitSeconds = 5;
    static constexpr int kMaxQuitTimeLimitSeconds = 300;

    // Read afresh on every call: the file is small and read only at launch and on a click.
    static DeploymentSettings Read();
};

} // namespace shell
