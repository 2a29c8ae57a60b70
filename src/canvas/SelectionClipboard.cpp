/*
 * Puts several subtrees on one clipboard and builds them again under a target or at the root. Copy
 * and cut turn each item into a JSON record and store the list both in the scene and in a file;
 * paste takes the scene's list first and reads the file only when the scene holds none. A
 * selection of at most one item is handed to the scene's own single-item calls. Paste tests every
 * record before it builds the first, and empties the clipboard once something was built.
 */
#include "canvas/SelectionClipboard.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemClipboard.h"
#include "canvas/ItemKinds.h"

using nlohmann::ordered_json;

namespace SelectionClipboard {

namespace {
// A missing key or a value of another type gives an empty string instead of an exception.
QString text_of(const ordered_json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A record without a usable number counts as 0, so paste can still shift it.
double number_of(const ordered_json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Records in memory win over the file. The caller gets copies, so paste may move them without
// altering the clipboard.
std::vector<ordered_json> source_records(const DesignScene& scene) {
    if (scene.copied_item) {
        std::vector<ordered_json> records{*scene.copied_item};
        records.insert(records.end(), scene.copied_more.begin(), scene.copied_more.end());
        return records;
    }
    return ItemClipboard::read_file_records();
}

// Stores the records in memory and in the file; "" or the error text.
QString store(DesignScene& scene, std::vector<ordered_json> records, bool is_cut) {
    // The flag must be set before the records are copied out below, or the copies would lack it.
    // The list must not be empty, since front() and begin() + 1 rely on a first record; both
    // callers come here with at least two.
    for (ordered_json& r : records)
        r["is_cut"] = is_cut;
    scene.copied_item = records.front();
    scene.copied_more.assign(records.begin() + 1, records.end());
    ordered_json file = ordered_json::object();
    file["copied_item"] = records.front();
    file["is_cut"] = is_cut;
    file["more_items"] = ordered_json(scene.copied_more);
    return ItemClipboard::write_file(file);
}

// Memory and file are emptied together: with only the memory reset, source_records would find the
// old records in the file.
void clear(DesignScene& scene) {
    scene.copied_item.reset();
    scene.copied_more.clear();
    ItemClipboard::remove_file();
}

// The refusal text when a subtree of this kind may not go under `target` (nothing: root).
QString refusal(const QString& kind, const BaseItem* target) {
    // An empty result means that the paste is allowed. Without a target only root kinds pass; with
    // one, the pair of kinds decides.
    if (!target)
        return ItemKinds::is_root(kind)
                   ? QString()
                   : QString("Cannot paste \"%1\" at root level! Select a target item.").arg(kind);
    if (!ItemKinds::allowed_under(kind, target->item_type))
        return QString("Cannot paste \"%1\" under \"%2\"!").arg(kind, target->item_type);
    return QString();
}
} // namespace

bool holds_several(const DesignScene& scene) {
    // An item in memory decides alone, even when the file holds a longer list.
    if (scene.copied_item)
        return !scene.copied_more.empty();
    return ItemClipboard::read_file_records().size() > 1;
}

void copy(DesignScene& scene, const QList<BaseItem*>& items) {
    // For an empty list value(0) gives a null pointer, where items[0] would be out of range.
    if (items.size() <= 1) {
        scene.item_copy(items.value(0));
        return;
    }
    clear(scene);
    std::vector<ordered_json> records;
    for (BaseItem* item : items) {
        // One locked or suppressed item refuses the whole selection, and no record is stored.
        if (item->item_lock || item->item_suppress) {
            scene.status("Selected Item is lock or suppress");
            return;
        }
        records.push_back(item->get_tree_data());
    }
    const QString error = store(scene, std::move(records), false);
    if (!error.isEmpty()) {
        scene.status("Failed to save copy data: " + error);
        return;
    }
    scene.status(QString("%1 items copied with all children").arg(items.size()));
}

void cut(DesignScene& scene, const QList<BaseItem*>& items) {
    if (items.size() <= 1) {
        scene.item_cut(items.value(0));
        return;
    }
    clear(scene);
    // Locks are tested for all items before the first editor is closed, and no item is deleted
    // until every editor has closed. A cancel at the third item therefore leaves all of them in
    // the scene.
    for (BaseItem* item : items)
        if (item->item_lock || item->item_suppress) {
            scene.status(item->item_lock ? "Cannot cut a locked item! Unlock it first."
                                         : "Cannot cut a suppressed item!");
            return;
        }
    for (BaseItem* item : items)
        if (!scene.close_editors_of_subtree(item)) {
            scene.status("Cut cancelled");
            return;
        }
    std::vector<ordered_json> records;
    for (BaseItem* item : items)
        records.push_back(item->get_tree_data());
    const QString error = store(scene, std::move(records), true);
    if (!error.isEmpty()) {
        scene.status("Failed to save cut data: " + error);
        return;
    }
    // Deletion comes last: the records have to be taken from living items, and a failed write
    // returns above with the items still in place.
    for (BaseItem* item : items)
        scene.delete_subtree(item);
    scene.clearSelection();
    scene.update();
    scene.status(QString("%1 items cut with all children (Ctrl+V to paste)").arg(items.size()));
}

QList<BaseItem*> paste(DesignScene& scene, BaseItem* target, std::optional<QPointF> root_pos) {
    std::vector<ordered_json> records = source_records(scene);
    if (records.empty()) {
        scene.status("Nothing to paste! Copy or Cut an item first.");
        return {};
    }
    // A lone record without a point takes the scene's own paste; with a point it stays here, where
    // it can be moved.
    if (records.size() == 1 && !root_pos) {
        BaseItem* top = scene.item_paste(target);
        return top ? QList<BaseItem*>{top} : QList<BaseItem*>{};
    }
    if (target && (target->item_lock || target->item_suppress)) {
        scene.status("The target item is locked or suppressed");
        return {};
    }
    for (const ordered_json& record : records) {
        const QString why = refusal(text_of(record, "item_type"), target);
        if (!why.isEmpty()) {
            scene.status(why);
            return {};
        }
    }
    if (root_pos && !target) {
        // the first subtree lands at the point (the build adds 30 to the recorded place)
        const double x0 = number_of(records.front(), "x"), y0 = number_of(records.front(), "y");
        for (ordered_json& record : records) {
            record["x"] = number_of(record, "x") - x0 + root_pos->x() - 30;
            record["y"] = number_of(record, "y") - y0 + root_pos->y() - 30;
        }
    }
    QList<BaseItem*> tops;
    for (const ordered_json& record : records) {
        // Gathered anew for each record, so the title is compared with the siblings present at
        // that moment. A second "Foo" is built as "Foo_copy".
        QStringList siblings;
        for (BaseItem* b : target ? target->children : scene.root_items())
            siblings << b->title;
        const QString title = text_of(record, "title");
        BaseItem* top = ItemClipboard::build_subtree(scene, record, target,
                                                     siblings.contains(title) ? title + "_copy" : QString());
        // A subtree that could not be built is skipped and the others go on. Only when none was
        // built does the paste fail, and then the clipboard keeps its records.
        if (top)
            tops.append(top);
    }
    if (tops.isEmpty()) {
        scene.status("Failed to paste item!");
        return {};
    }
    scene.clearSelection();
    for (BaseItem* top : tops)
        top->set_selected_recursive(true);
    // This happens after a copy as well as after a cut, so a second paste needs a new copy.
    clear(scene);
    if (target)
        scene.status(tops.size() == 1 ? QString("Item \"%1\" pasted under \"%2\" with all children")
                                            .arg(tops[0]->title, target->title)
                                      : QString("%1 items pasted under \"%2\" with all children")
                                            .arg(tops.size())
                                            .arg(target->title));
    else
        scene.status(tops.size() == 1
                         ? QString("Module \"%1\" pasted at root level with all children").arg(tops[0]->title)
                         : QString("%1 modules pasted at root level with all children").arg(tops.size()));
    scene.update();
    return tops;
}

} // namespace SelectionClipboard
