// One QApplication for every test of a user-interface test program, made before the first test
// and kept until the program ends (Qt allows one per process, and widgets need it).
#include <QApplication>

#include <gtest/gtest.h>

namespace {

class UiTestApplication final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "kes-ui-test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_uiTestApplication =
    ::testing::AddGlobalTestEnvironment(new UiTestApplication);

} // namespace
