// The device UUID in gnome-keyring's Secret Service, read back through secret-tool, an
// independent client of the same service. Runs under tests/platform/run-keyring-peer.sh.
#include "Command.h"
#include "platform/ISecretStore.h"
#include "shell/services/ArchiveDeviceInfos.h"
#include "shell/services/KeychainStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(KeychainPeerTest, TheUuidIsKeptInTheDesktopStore)
{
    // Outside the script the test stops here, before any store is touched.
    ASSERT_TRUE(std::getenv("KES_KEYRING_PEER")) << "run under tests/platform/run-keyring-peer.sh";
    KeychainStore::SetSecretStore(std::shared_ptr<platform::ISecretStore>(platform::CreateDesktopSecretStore()));
    const QString uuid = ArchiveDeviceInfos::getDeviceUUID();
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    ASSERT_EQ(uuid.size(), 36);
    // The second call must return the kept value instead of making a new one.
    EXPECT_EQ(ArchiveDeviceInfos::getDeviceUUID(), uuid);
    EXPECT_EQ(KeychainStore::readUuidWithService(QString::fromUtf8(platform::GetAppId())), uuid);
    // The application id serves as both the service and the key attribute, quoted because the
    // command is a shell line.
    const kes_test::CommandResult lookup = kes_test::Run(std::string("secret-tool lookup service ") +
                                                         kes_test::ShellQuote(platform::GetAppId()) + " key " +
                                                         kes_test::ShellQuote(platform::GetAppId()));
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(QString::fromStdString(lookup.output).trimmed(), uuid);
    // The store is set process-wide, so it is withdrawn for whatever runs next.
    KeychainStore::SetSecretStore(nullptr);
}

} // namespace
