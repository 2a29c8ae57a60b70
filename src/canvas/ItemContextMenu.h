#pragma once

class BaseItem;
class QMenu;
class QPoint;

// An item's context menu: lock and suppression, the access modifiers its kind allows,
// and the clipboard and delete actions while it is neither locked nor suppressed.
class ItemContextMenu {
public:
    // Fills `menu` with the entries for the item's current state.
    static void build(BaseItem& item, QMenu* menu);
    // Shows the menu, with its title as a header, and runs the chosen entry.
    static void exec(BaseItem& item, const QPoint& screen_pos);
};
