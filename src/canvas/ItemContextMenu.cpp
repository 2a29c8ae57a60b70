/*
 * Builds an item's menu from its state at that moment and wires each entry straight to the item or
 * its scene. build fills a menu it is given, and exec wraps it for use as a popup. The lock and
 * suppress entries come first because they stay on offer in every state, while the rest depends on
 * the item being free of both.
 */
#include "canvas/ItemContextMenu.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

void ItemContextMenu::build(BaseItem& item, QMenu* menu) {
    // Both values go in with one arg call, so a title that itself holds "%1" or "%2" is not taken
    // for a placeholder. exec reads this title back for its header.
    menu->setTitle(QString("⚙️ Actions - %1 : %2").arg(item.item_type, item.title));
    QMenu* lock = menu->addMenu("🔒 Lock / Unlock");
    // Just the change away from the current state is offered, so the menu has to be built anew
    // after a toggle.
    if (item.item_lock)
        QObject::connect(lock->addAction("🔓 Unlock"), &QAction::triggered, &item,
                         [&item] { item.toggle_lock(false); });
    else
        QObject::connect(lock->addAction("🔒 Lock"), &QAction::triggered, &item,
                         [&item] { item.toggle_lock(true); });
    menu->addSeparator();
    QMenu* suppress = menu->addMenu("⛔ Suppress");
    if (item.item_suppress)
        QObject::connect(suppress->addAction("✅ Unsuppress"), &QAction::triggered, &item,
                         [&item] { item.toggle_suppress(false); });
    else
        QObject::connect(suppress->addAction("🚫 Suppress"), &QAction::triggered, &item,
                         [&item] { item.toggle_suppress(true); });
    menu->addSeparator();
    // A locked or suppressed item gets no further entries, but the two submenus above remain, so
    // the state can still be undone.
    if (item.item_lock || item.item_suppress)
        return;

    static const QStringList with_access = {"Class",         "Nested Class",   "Method",
                                            "Static Method", "Class Method",   "Magic Method",
                                            "Function",      "Async Function", "Generator"};
    const QIcon apply = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    if (with_access.contains(item.item_type)) {
        QMenu* mods = menu->addMenu("🏷️ Modifiers");
        struct Choice {
            const char* label;
            const char* value;
        };
        for (const Choice& c : {Choice{"🌍 Public", ""}, Choice{"🛡️ Protected (_)", "protect"},
                                Choice{"🔒 Private (__)", "private"}}) {
            QAction* a = mods->addAction(QString::fromUtf8(c.label));
            const QString value = QString::fromLatin1(c.value);
            // Public is marked for an empty modifier and also for "parent", which has no entry in
            // this list. The other two need an exact match, so "private" marks Private alone.
            const bool current = value.isEmpty()
                                     ? (item.item_modifire.isEmpty() || item.item_modifire == "parent")
                                     : item.item_modifire == value;
            if (current)
                a->setIcon(apply);
            // The value is captured by copy because the loop's variable is gone when the action
            // fires. The item is captured by reference but is also the connection's context
            // object, so destroying it drops the connection.
            QObject::connect(a, &QAction::triggered, &item, [&item, value] { item.set_third_icon(value); });
        }
    } else if (item.item_type == "Entry Point") {
        QMenu* mods = menu->addMenu("🏷️ Modifiers");
        QAction* a = mods->addAction("⬆️ Parent Reference (__)");
        if (item.item_modifire == "parent")
            a->setIcon(apply);
        QObject::connect(a, &QAction::triggered, &item, [&item] { item.set_third_icon("parent"); });
    } else {
        menu->addMenu("🏷️ Modifiers (Not available)")->setEnabled(false);
    }
    QMenu* actions = menu->addMenu("🔧 Actions");
    QObject::connect(actions->addAction("📋 Copy"), &QAction::triggered, &item, [&item] {
        // The scene is looked up when the entry is chosen, not when the menu is built, and an item
        // without one does nothing.
        if (DesignScene* s = item.design_scene())
            s->item_copy(&item);
    });
    QObject::connect(actions->addAction("✂️ Cut"), &QAction::triggered, &item, [&item] {
        if (DesignScene* s = item.design_scene())
            s->item_cut(&item);
    });
    QObject::connect(actions->addAction("📎 Paste"), &QAction::triggered, &item, [&item] {
        if (DesignScene* s = item.design_scene())
            s->item_paste(&item);
    });
    actions->addSeparator();
    QObject::connect(actions->addAction("🗑️ Delete"), &QAction::triggered, &item,
                     [&item] { item.delete_item(); });
}

void ItemContextMenu::exec(BaseItem& item, const QPoint& screen_pos) {
    // The menu lives on the stack: exec below blocks until it closes, and the actions and submenus
    // it owns go with it on return.
    QMenu menu;
    build(item, &menu);
    // the title of a QMenu shows only as a submenu: a header action carries it here
    QAction* header = new QAction(menu.title(), &menu);
    header->setEnabled(false);
    // The header goes before the first built entry and becomes action 0. That entry is then action
    // 1, which is where the separator is put.
    menu.insertAction(menu.actions().value(0), header);
    menu.insertSeparator(menu.actions().value(1));
    menu.exec(screen_pos);
}
