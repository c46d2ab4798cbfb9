// The meeting views' menus keep each item's tag in its data: the item of a tag, looked up.
#pragma once

class QAction;
class QMenu;

// The first item of the menu, separators aside, whose tag is `tag`; null for no menu or no
// such item.
QAction* MenuItemWithTag(const QMenu* menu, int tag);
