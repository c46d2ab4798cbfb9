// The desktop-share viewer's key equivalents: the program's one key-equivalent manager, which
// the viewer's event filter asks before it sends a key, so that a key bound to a menu item runs
// that item instead of reaching the remote desktop. Its menus stand for the main menu's items by
// the names the bindings use, whatever language the menus show; its bindings come from the
// user's defaults, else from "KeyEquivalentScenarios.json" in the program's resource folder;
// which set of bindings is current follows the window that has the keyboard (a viewer's window,
// or another). Main thread only.
#pragma once

namespace viewerprefs {
class KeyEquivalentManager;
}

namespace meeting::vncqt {

// Made on first use, with the watch on the window that has the keyboard; kept for the process.
viewerprefs::KeyEquivalentManager& ViewerKeyEquivalents();
// Chooses the bindings again for the window that has the keyboard now: a viewer's view came
// into it or left it.
void KeyWindowChanged();

} // namespace meeting::vncqt
