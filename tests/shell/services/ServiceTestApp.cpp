// One QCoreApplication for the service tests, made before the first test: the front manager's
// entrance replies reach the main thread through its event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ServiceTestApplication final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "service-tests";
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

[[maybe_unused]] ::testing::Environment* const g_serviceTestApplication =
    ::testing::AddGlobalTestEnvironment(new ServiceTestApplication);

} // namespace
