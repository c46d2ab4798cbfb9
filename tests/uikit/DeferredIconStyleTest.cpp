// The style that makes a menu bar's extension icon only when it is first drawn: a menu bar
// made under it reads no picture, so no image-format plugin is loaded; the icon, once drawn, is
// the base style's, pixel for pixel; every other standard icon is the base style's at once.
#include "uikit/DeferredIconStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <link.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <memory>

namespace {

using uikit::DeferredIconStyle;

// Loaded objects whose path holds "/imageformats/": Qt's image-format plugins.
int CountImageFormatPlugins()
{
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
                ++*static_cast<int*>(data);
            return 0;
        },
        &count);
    return count;
}

QImage Drawn(const QIcon& icon, QIcon::Mode mode)
{
    return icon.pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

class DeferredIconStyleTest : public testing::Test
{
protected:
    void SetUp() override { m_previous = QApplication::style()->name(); }
    // The test program's own style again for the tests after this one.
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(m_previous)); }

    QString m_previous;
};

// In a program of its own, started afresh for the case: an earlier test of this one may have
// loaded the plugins.
TEST_F(DeferredIconStyleTest, AMenuBarMadeUnderItLoadsNoImageFormatPlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int before = CountImageFormatPlugins();
            uikit::InstallDeferredIconStyle();
            const bool installed = dynamic_cast<DeferredIconStyle*>(QApplication::style()) != nullptr;
            {
                QMenuBar bar;
                bar.addMenu(QStringLiteral("Meeting"));
                bar.show();
                QApplication::processEvents();
            }
            const int after = CountImageFormatPlugins();
            std::fprintf(stderr, "installed %d, plugins before %d, after %d\n", installed ? 1 : 0, before, after);
            _exit(installed && after == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "installed 1, plugins before 0, after 0");
}

TEST_F(DeferredIconStyleTest, TheIconOnceDrawnIsTheBaseStylesAndOtherIconsAreUntouched)
{
    const std::unique_ptr<QStyle> reference(QStyleFactory::create(m_previous));
    const DeferredIconStyle style(QStyleFactory::create(m_previous));
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DialogOkButton})
    {
        const QIcon deferred = style.standardIcon(which);
        const QIcon base = reference->standardIcon(which);
        EXPECT_EQ(deferred.isNull(), base.isNull()) << which;
        EXPECT_EQ(deferred.availableSizes(), base.availableSizes()) << which;
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(Drawn(deferred, mode), Drawn(base, mode)) << which << " mode " << mode;
    }
}

} // namespace
