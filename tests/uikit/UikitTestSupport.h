// What the kit's tests share: pictures of one colour that a screenshot tells apart, showing a
// window and waiting until it is on screen, the fake of the window system's move, and where the
// stored screenshots live.
#pragma once

#include "platform/ui/SystemMove.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace uikittest {

inline QPixmap SolidPicture(const QColor& color, QSize size = QSize(8, 8))
{
    QPixmap picture(size);
    picture.fill(color);
    return picture;
}

// Shows a top-level widget and waits until the X server has mapped and exposed it.
inline ::testing::AssertionResult ShowExposed(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return ::testing::AssertionFailure() << "window never exposed";
    return ::testing::AssertionSuccess();
}

// The colour at a point of what the widget paints.
inline QColor PixelOf(QWidget& widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point);
}

inline QString StoredImages()
{
    return qEnvironmentVariable("KES_UI_IMAGE_DIR");
}

// Counts the moves asked for, while installed.
class FakeSystemMove final : public platform::ui::ISystemMove
{
public:
    bool StartSystemMove(QWidget& window) override
    {
        ++count;
        last = &window;
        return true;
    }
    int count = 0;
    QWidget* last = nullptr;
};

class ScopedFakeSystemMove
{
public:
    ScopedFakeSystemMove()
        : m_fake(std::make_shared<FakeSystemMove>()), m_previous(platform::ui::SetSystemMove(m_fake))
    {
    }
    ~ScopedFakeSystemMove() { platform::ui::SetSystemMove(m_previous); }
    FakeSystemMove& operator*() const { return *m_fake; }
    FakeSystemMove* operator->() const { return m_fake.get(); }

private:
    std::shared_ptr<FakeSystemMove> m_fake;
    std::shared_ptr<platform::ui::ISystemMove> m_previous;
};

} // namespace uikittest
