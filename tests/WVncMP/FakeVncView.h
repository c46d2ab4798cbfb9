// A toolkit view for tests: a view of a set size that keeps what the render and the input chain
// gave it (frames, image rectangle, frame, cursor, removal), with the pointer position and the
// modifier flags the test sets. FakeViewFactory installs a factory that makes such views (or,
// when told to, none) and keeps them.
#pragma once

#include "WVncMP/view/VncView.h"
#include "WVncMP/view/VncViewFactory.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vncviewtest {

class FakeVncView : public vncview::view::VncView
{
public:
    FakeVncView(int width, int height) : m_width(width), m_height(height) {}
    // The filter's teardown still reaches the view, so it goes while the view is whole.
    ~FakeVncView() override { SetEventFilter(nullptr); }

    void SetViewFrame(const tagRECT& rect) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        frameRect = rect;
        m_width = rect.right - rect.left;
        m_height = rect.bottom - rect.top;
    }
    bool GetViewSize(int* width, int* height) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!sizeKnown)
            return false;
        *width = m_width;
        *height = m_height;
        return true;
    }
    void Remove() override { removed = true; }
    vncview::view::ViewPoint CurrentPointerPosition() const override { return pointer; }
    uint32_t CurrentModifierFlags() const override { return modifiers; }

    std::vector<std::shared_ptr<const vncview::view::ViewFrame>> Frames() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    void Resize(int width, int height)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_width = width;
        m_height = height;
    }

    bool sizeKnown = true;
    bool removed = false;
    tagRECT frameRect;
    vncview::view::ViewPoint pointer;
    uint32_t modifiers = 0;

protected:
    void PresentFrame(std::shared_ptr<const vncview::view::ViewFrame> frame) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_frames.push_back(std::move(frame));
    }

private:
    mutable std::mutex m_lock;
    int m_width;
    int m_height;
    std::vector<std::shared_ptr<const vncview::view::ViewFrame>> m_frames;
};

// Installed for the fixture's life; views of width x height.
class FakeViewFactory
{
public:
    FakeViewFactory(int width = 800, int height = 600)
    {
        vncview::view::SetVncViewFactory([this, width, height](void* parent) -> std::shared_ptr<vncview::view::VncView> {
            std::lock_guard<std::mutex> guard(m_lock);
            parents.push_back(parent);
            if (refuse)
                return nullptr;
            auto view = std::make_shared<FakeVncView>(width, height);
            views.push_back(view);
            return view;
        });
    }
    ~FakeViewFactory() { vncview::view::SetVncViewFactory({}); }
    FakeViewFactory(const FakeViewFactory&) = delete;
    FakeViewFactory& operator=(const FakeViewFactory&) = delete;

    std::shared_ptr<FakeVncView> Last()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return views.empty() ? nullptr : views.back();
    }
    size_t Attempts()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return parents.size();
    }

    bool refuse = false;

private:
    std::mutex m_lock;
    std::vector<void*> parents;
    std::vector<std::shared_ptr<FakeVncView>> views;
};

} // namespace vncviewtest
