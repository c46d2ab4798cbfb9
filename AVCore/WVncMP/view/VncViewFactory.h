// How the on-screen render gets a toolkit view inside its parent: one process-wide factory,
// installed by the application (its Qt view) and by tests (a fake). Without one, or when it
// answers none, the view cannot be made.
#pragma once

#include "WVncMP/view/VncView.h"

#include <functional>
#include <memory>

namespace vncview::view {

// Called on the viewer thread with the window's parent; the toolkit view adds itself to the
// parent on its own thread.
using VncViewFactory = std::function<std::shared_ptr<VncView>(void* parent)>;

// Replaces the factory; an empty one removes it.
void SetVncViewFactory(VncViewFactory factory);
std::shared_ptr<VncView> CreateVncView(void* parent);

} // namespace vncview::view
