// A full-screen switch for the meeting window's tests: each change stays open until the test
// ends it, with success or failure.
#pragma once

#include "platform/ui/FullScreenSwitch.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>

namespace frametest {

using platform::ui::FullScreenEvent;
using platform::ui::FullScreenReport;

// Keeps each full-screen change open until the test ends it.
class HeldFullScreen final : public platform::ui::IFullScreenSwitch
{
public:
    void Toggle(QWidget& window, bool enter, FullScreenReport report) override
    {
        report(enter ? FullScreenEvent::WillEnter : FullScreenEvent::WillExit);
        m_open.push_back({QPointer<QWidget>(window.window()), enter, std::move(report)});
    }
    size_t open() const { return m_open.size(); }
    void Finish(bool succeeded = true)
    {
        ASSERT_FALSE(m_open.empty());
        Change change = std::move(m_open.front());
        m_open.pop_front();
        if (succeeded && change.window)
        {
            if (change.enter)
                change.window->showFullScreen();
            else
                change.window->showNormal();
        }
        if (change.enter)
            change.report(succeeded ? FullScreenEvent::DidEnter : FullScreenEvent::DidFailToEnter);
        else
            change.report(succeeded ? FullScreenEvent::DidExit : FullScreenEvent::DidFailToExit);
    }

private:
    struct Change
    {
        QPointer<QWidget> window;
        bool enter;
        FullScreenReport report;
    };
    std::deque<Change> m_open;
};

} // namespace frametest
