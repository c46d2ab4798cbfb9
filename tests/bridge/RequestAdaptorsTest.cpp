/*
 * Checks the answers two adaptors give without a server: the update adaptor before a check has run
 * or when handed a null parameter object, and the entrance adaptor while its UI callback is
 * unbound.
 */
#include "bridge/states/RequestAdaptors.h"

#include "QStringPrinter.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

// Overrides nothing, so the delegate's own default answers apply.
class SilentUpdatePrompts final : public QObject, public ClientUpdateDelegate
{
};

TEST(ClientUpdateAdaptorTest, AMissingParameterObjectStartsNoCheck)
{
    SilentUpdatePrompts prompts;
    ClientUpdateAdaptor adaptor(&prompts);
    EXPECT_FALSE(adaptor.startUpdate(nullptr, std::make_shared<NetworkParamObj>()));
    EXPECT_FALSE(adaptor.startUpdate(std::make_shared<LoginParamObj>(), nullptr));
}

TEST(ClientUpdateAdaptorTest, TheDownloadListIsReplacedNotAppendedTo)
{
    SilentUpdatePrompts prompts;
    ClientUpdateAdaptor adaptor(&prompts);
    QStringList urls{"stale-1", "stale-2"};
    adaptor.getDownloadUrl(&urls);
    // No check has run: the checker knows no addresses and no versions.
    EXPECT_TRUE(urls.isEmpty());
    EXPECT_TRUE(adaptor.getLastVersion().isEmpty());
    // In Qt a null string is empty too, so this second check is what tells the two apart.
    EXPECT_FALSE(adaptor.getLastVersion().isNull());
    EXPECT_TRUE(adaptor.getMinVersion().isEmpty());
}

TEST(EntranceConfigAdaptorTest, RebindingKeepsTheOneNotifyAndNullEmptiesIt)
{
    class FrontManager final : public QObject, public EntranceConfigDelegate
    {
    };
    FrontManager manager;
    EntranceConfigAdaptor adaptor(&manager);
    EntranceConfigNotify* notify = adaptor.notify();
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->uiCallback(), &manager);
    adaptor.setUICallback(nullptr);
    // The notify object outlives a rebind; just the callback inside it changes.
    EXPECT_EQ(adaptor.notify(), notify);
    EXPECT_EQ(notify->uiCallback(), nullptr);
}

} // namespace
