/*
 * Marks the scene's items as matched or not, with one predicate per filter run over all code
 * items. Each run overwrites the marks of the one before, so filters replace each other and do not
 * combine. The two toggles remember their own state only; a title search leaves them as they are.
 */
#include "canvas/ItemFilters.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

int ItemFilters::show_all(DesignScene& scene) {
    const QList<BaseItem*> items = scene.code_items();
    for (BaseItem* item : items) {
        item->is_matched = true;
        item->update();
    }
    return int(items.size());
}

int ItemFilters::mark(DesignScene& scene, const std::function<bool(const BaseItem*)>& matches) {
    QList<BaseItem*> hits;
    for (BaseItem* item : scene.code_items()) {
        item->is_matched = matches(item);
        if (item->is_matched)
            hits.append(item);
        item->update();
    }
    // every fold above a hit opens, and each tree is laid out once
    scene._unfold_parents_of(hits);
    return int(hits.size());
}

int ItemFilters::filter_items_by_title(DesignScene& scene, const QString& text) {
    // Blank input ends the search and counts every item as matched. Otherwise the text is used
    // untrimmed, and "PAR" finds "Parser".
    if (text.trimmed().isEmpty())
        return show_all(scene);
    const QString needle = text.toLower();
    const int matched = mark(scene, [&needle](const BaseItem* item) { return item->title.toLower().contains(needle); });
    scene.status(QString("Found %1 matching items out of %2").arg(matched).arg(scene.code_items().size()));
    return matched;
}

int ItemFilters::toggle_red_flag_filter(DesignScene& scene) {
    // Switching off returns 0 although all items are shown again, so the result is no count of
    // visible items.
    if (red_flag_on_) {
        red_flag_on_ = false;
        show_all(scene);
        scene.status("Showing all items");
        return 0;
    }
    red_flag_on_ = true;
    const int matched = mark(scene, [](const BaseItem* item) { return item->r_flag; });
    scene.status(QString("Showing %1 Red Flag items out of %2").arg(matched).arg(scene.code_items().size()));
    return matched;
}

int ItemFilters::toggle_todo_filter(DesignScene& scene) {
    if (todo_on_) {
        todo_on_ = false;
        show_all(scene);
        scene.status("Showing all items");
        return 0;
    }
    todo_on_ = true;
    // The array test comes first because empty() is also false for a JSON number or string.
    const int matched = mark(scene, [](const BaseItem* item) { return item->todo_list.is_array() && !item->todo_list.empty(); });
    scene.status(QString("Showing %1 items with Todo List out of %2").arg(matched).arg(scene.code_items().size()));
    return matched;
}
