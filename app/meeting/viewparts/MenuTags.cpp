/*
 * Finds a menu's action by a linear search over the integer kept in each action's data.
 */
#include "meeting/viewparts/MenuTags.h"

#include <QAction>
#include <QMenu>

QAction* MenuItemWithTag(const QMenu* menu, int tag)
{
    if (!menu)
        return nullptr;
    // An item without data reads as 0, so a lookup of tag 0 can return it.
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && item->data().toInt() == tag)
            return item;
    return nullptr;
}
