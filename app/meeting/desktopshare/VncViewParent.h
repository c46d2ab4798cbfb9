// The view the desktop-share viewer draws into (the panel's view_VNC, handed to the viewer as
// hWndParent), and the Qt implementation of the viewer's toolkit-neutral view that it holds.
//
// The viewer makes its view on its own thread, with this widget's address as the parent. It
// may do so at any time, even after the widget is gone, so the address is only ever looked up
// in the list of living parents, under that list's lock, and the drawing view is added on the
// main thread, once the parent is found there again. Frames, geometry and removal reach the
// drawing view the same way: the viewer's thread keeps them under a lock and posts to the main
// thread, which draws. Input events go to the neutral view's entry points with bottom-left
// locations ("meeting/desktopshare/VncViewEvents.h").
#pragma once

#include "WVncMP/view/VncViewFactory.h"

#include <QWidget>

#include <cstdint>

namespace viewerprefs {
class IViewerView;
}

class VncViewParent : public QWidget
{
public:
    // The object name of every such view, by which a window finds it.
    static constexpr const char* kObjectName = "vncViewParent";

    explicit VncViewParent(QWidget* parent = nullptr);
    ~VncViewParent() override;

    // The drawing view the viewer made in this parent, or null (none yet, or removed).
    QWidget* drawingView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const uint64_t m_serial;
};

// The process's viewer-view factory: views are made only in a living VncViewParent.
vncview::view::VncViewFactory QtVncViewFactory();
// Installs it. Main thread, once; the application does it at start-up.
void InstallQtVncViewFactory();

// The first viewer's view shown in the window (the window itself or a widget in it) whose input
// runs through the viewer's own filter, as the key equivalents see it; null when there is none.
viewerprefs::IViewerView* KeyViewerViewIn(QWidget& window);
