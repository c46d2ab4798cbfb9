// The device description: the processor table, the host facts read from a fake sysfs and
// os-release root, and the device UUID kept in the secret store.
#include "ServiceTestEnv.h"
#include "TempDir.h"
#include "platform/MemorySecretStore.h"
#include "shell/services/ArchiveDeviceInfos.h"
#include "shell/services/KeychainStore.h"
#include "shell/services/LocalFeatureRequest.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Checks the device description from the pure processor mappings up to the assembled DeviceInfos
// and the stored UUID. The fact sources and the secret store are set through static calls and
// outlast a single test, so the fixture restores the former and the UUID test clears the latter.
// The host tests write files below a temporary root, point the sources at it and then read the
// result through getDeviceInfo.
TEST(DeviceInfosTest, TheProcessorTable)
{
    struct Case
    {
        int type;
        int subtype;
        const char* name;
    };
    // The large types are a small one plus 16777216: 7 is X86 and 16777223 is X86_64. The subtype
    // matters for type 1, where 3 and 12 have names of their own and 13 falls back to the plain
    // "VAX". For X86_64 both 0 and 8 give the same name. Types without an entry give an empty
    // name.
    const Case cases[] = {{16777223, 0, "X86_64"},   {16777223, 8, "X86_64"}, {1, 3, "VAX_VAX750"},
                          {1, 12, "VAX_UVAXIII"},   {1, 13, "VAX"},          {16, 0, ""},
                          {-1, 0, "ANY"},           {7, 3, "X86"},           {16777228, 0, "ARM64"},
                          {16777234, 0, "POWERPC64"}, {0, 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveDeviceInfos::CpuTypeName(c.type, c.subtype), c.name) << c.type << "/" << c.subtype;

    // These pairs are what CpuTypeName takes: "i686" gives 7 and 3, which the table above names
    // X86. "riscv64" gives 0 and 0, which ends in an empty name.
    const std::pair<const char*, std::pair<int, int>> machines[] = {
        {"x86_64", {16777223, 3}}, {"aarch64", {16777228, 0}}, {"i686", {7, 3}}, {"armv7l", {12, 0}},
        {"ppc64le", {16777234, 0}}, {"riscv64", {0, 0}}};
    for (const auto& [machine, type] : machines)
        EXPECT_EQ(ArchiveDeviceInfos::ProcessorType(machine), type) << machine;
}

class HostFactsTest : public ::testing::Test
{
protected:
    void SetUp() override { saved = ArchiveDeviceInfos::GetHostFactSources(); }
    void TearDown() override { ArchiveDeviceInfos::SetHostFactSources(saved); }
    // Takes a path below the temporary root and creates the missing folders. The stream is a
    // temporary, so the file is written and closed when the statement ends, before anything reads
    // it.
    void Write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = root.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The two roots differ: sysfs starts at "sys" below the temporary folder, os-release at the
    // folder itself. Paths given to Write must therefore begin with "sys/" for the hardware facts
    // and with "etc/" or "usr/lib/" for the system name.
    void UseRoot(const char* deviceId)
    {
        HostFactSources sources;
        sources.sysfsRoot = QString::fromStdString((root.Path() / "sys").string());
        sources.osReleaseRoot = QString::fromStdString(root.Path().string());
        sources.deviceId = QString::fromUtf8(deviceId);
        ArchiveDeviceInfos::SetHostFactSources(sources);
    }

    kes_test::TempDir root{"kes-host-facts"};
    HostFactSources saved;
};

TEST_F(HostFactsTest, TheFactsOfAFakeRoot)
{
    // The model is cut at the comma while the brand keeps the whole name. The line end belongs to
    // neither.
    Write("sys/class/dmi/id/product_name", "MacBookPro11,1\n");
    Write("sys/class/dmi/id/sys_vendor", "Apple Inc.\n");
    Write("usr/lib/os-release", "NAME=\"Other\"\nPRETTY_NAME=\"Fallback OS\"\n");
    // Both os-release files exist here, and the one under etc wins.
    Write("etc/os-release", "NAME=\"Test\"\nPRETTY_NAME=\"Test OS 12 (test)\"\nID=test\n");
    UseRoot("DEVICE-1");

    const std::shared_ptr<DeviceInfos> info = ArchiveDeviceInfos::getDeviceInfo();
    EXPECT_EQ(info->deviceModel, "MacBookPro11");
    EXPECT_EQ(info->brand, "MacBookPro11,1");
    EXPECT_EQ(info->manufacturer, "Apple Inc.");
    EXPECT_EQ(info->deviceId, "DEVICE-1");
    EXPECT_EQ(info->deviceName, QSysInfo::machineHostName());
    EXPECT_EQ(info->os, "Linux");
    // The version is the unquoted PRETTY_NAME followed by the kernel version in parentheses. The
    // kernel is that of the machine running the test, so the two ends are checked separately.
    EXPECT_TRUE(info->osVersion.startsWith("Test OS 12 (test) (")) << info->osVersion.toStdString();
    EXPECT_TRUE(info->osVersion.endsWith(QSysInfo::kernelVersion() + ")")) << info->osVersion.toStdString();
    EXPECT_EQ(info->cpuModel, ArchiveDeviceInfos::cpuType());
    // The literal name is known only on this architecture; elsewhere the comparison with cpuType()
    // has to do.
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
    {
        EXPECT_EQ(info->cpuModel, "X86_64");
    }
    EXPECT_FALSE(info->bpartnerId);

    // The client-property form: the same eight texts.
    const QMap<QString, QString> params = shell::DeviceParamsSource().getDeviceParamsDic();
    // QMap returns its keys sorted, so this list has to stay in alphabetical order.
    EXPECT_EQ(params.keys(), (QStringList{"brand", "cpuModel", "deviceId", "deviceModel", "deviceName", "manufacturer",
                                          "os", "osVersion"}));
    EXPECT_EQ(params["deviceModel"], "MacBookPro11");
    EXPECT_EQ(params["manufacturer"], "Apple Inc.");
}

TEST_F(HostFactsTest, AnUnreadableModelIsAnUnknownMac)
{
    // With no file under etc the one under usr/lib is used, and single quotes are removed as well.
    // No hardware files are written, so model and brand take the fallback name while the
    // manufacturer stays empty.
    Write("usr/lib/os-release", "PRETTY_NAME='Fallback OS'\n");
    UseRoot("");
    const std::shared_ptr<DeviceInfos> info = ArchiveDeviceInfos::getDeviceInfo();
    EXPECT_EQ(info->deviceModel, "Unknown Mac");
    EXPECT_EQ(info->brand, "Unknown Mac");
    EXPECT_TRUE(info->manufacturer.isEmpty());
    EXPECT_TRUE(info->osVersion.startsWith("Fallback OS (")) << info->osVersion.toStdString();
}

TEST(KeychainStoreTest, TheDeviceUuidIsMadeOnceAndKept)
{
    // The test keeps its own reference, so it can look into the store and switch it off while
    // KeychainStore uses it.
    auto store = std::make_shared<platform::MemorySecretStore>();
    KeychainStore::SetSecretStore(store);
    servicetest::LogCapture log;
    const QString uuid = ArchiveDeviceInfos::getDeviceUUID();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(uuid).hasMatch())
        << uuid.toStdString();
    EXPECT_TRUE(log.Has("success"));
    EXPECT_TRUE(log.Has(QStringLiteral("boundleid = %1, uuid = %2").arg(platform::GetAppId(), uuid)));
    // The secret is named after the application id and holds the text.
    std::string secret;
    ASSERT_TRUE(store->Lookup(platform::GetAppId(), secret));
    EXPECT_EQ(QString::fromStdString(secret), uuid);
    // The second call finds the stored value: the same UUID comes back and the store still holds
    // one entry.
    EXPECT_EQ(ArchiveDeviceInfos::getDeviceUUID(), uuid);
    EXPECT_EQ(store->Count(), 1u);

    // Without a store a new one is made each time and nothing is kept.
    store->SetAvailable(false);
    const QString first = ArchiveDeviceInfos::getDeviceUUID();
    EXPECT_NE(first, uuid);
    // Two calls in a row differ, so the value is not remembered in the process either.
    EXPECT_NE(ArchiveDeviceInfos::getDeviceUUID(), first);
    // Takes the test's store out again, so later tests do not find it, switched off, still in
    // place.
    KeychainStore::SetSecretStore(nullptr);
}

} // namespace
