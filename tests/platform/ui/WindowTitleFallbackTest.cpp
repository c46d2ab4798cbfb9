// The title the desktop shows for windows without one of their own: an alert's box, a plain
// dialog, and a window whose own title stays.
#include "platform/ui/Alert.h"
#include "platform/ui/WindowTitleFallback.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

namespace {

// The window's name as the X server holds it for the window manager (_NET_WM_NAME).
QString DesktopTitle(QWidget& window)
{
    // Null when Qt runs on a platform other than X11; the placeholder then shows up in the failed
    // comparison.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return QStringLiteral("<no X display>");
    Display* display = x11->display();
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Lets Qt handle its events and catch up with the server, so a title set just before is there
    // to be read.
    QApplication::sync();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read. A missing
    // property, or one of another type than UTF8_STRING, leaves the title empty.
    if (XGetWindowProperty(display, window.winId(), name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data)
    {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    return title;
}

class WindowTitleFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback reads m_product when it is called, so a test can change the name after
        // this. It holds the fixture's this pointer, so TearDown has to replace it before the
        // fixture is gone.
        platform::ui::InstallWindowTitleFallback([this] { return m_product; });
        window.setWindowTitle(QStringLiteral("Own Title"));
        window.setGeometry(200, 150, 640, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Later tests of the program see untitled windows as the desktop would.
    void TearDown() override
    {
        platform::ui::InstallWindowTitleFallback([] { return QString(); });
    }

    QString m_product = QStringLiteral("Product Name");
    QWidget window;
};

TEST_F(WindowTitleFallbackTest, UntitledWindowsCarryTheProductNameAndTitledOnesKeepTheirs)
{
    platform::ui::Alert alert;
    alert.messageText = QStringLiteral("Something happened");
    QDialog* sheet = platform::ui::BeginSheet(alert, window, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(DesktopTitle(*sheet), m_product);

    QDialog plain(&window);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(DesktopTitle(plain), m_product);

    // This window was shown in SetUp with the product name already installed, so it was open to
    // the same fallback.
    EXPECT_EQ(DesktopTitle(window), QStringLiteral("Own Title"));
    sheet->done(0);
}

TEST_F(WindowTitleFallbackTest, TheNameIsAskedAtShowingAndAnEmptyOneLeavesTheWindowAlone)
{
    // Changed after SetUp installed the callback: a name copied at installation would still be the
    // old one.
    m_product = QStringLiteral("Branded Later");
    QDialog branded(&window);
    branded.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&branded));
    EXPECT_EQ(DesktopTitle(branded), QStringLiteral("Branded Later"));

    m_product.clear();
    QDialog bare(&window);
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    // Asks Qt for the dialog's own title instead of the server's property, since the point is that
    // nothing was set on the dialog.
    EXPECT_TRUE(bare.windowTitle().isEmpty());
}

} // namespace
