// One QCoreApplication for the bridge's tests, made before the first test and kept until the
// program ends: the main-thread hand-over wakes the main thread through its event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class BridgeTestApplication final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "bridge-tests";
        static char* argv[] = {name, nullptr};
        m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QCoreApplication* m_app = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_bridgeTestApplication =
    ::testing::AddGlobalTestEnvironment(new BridgeTestApplication);

} // namespace
