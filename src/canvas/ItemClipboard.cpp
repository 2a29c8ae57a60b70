/*
 * Moves subtrees of items as JSON records, held in the scene and mirrored to a file. Copy and cut
 * empty both places, check the item, then store its tree; cut deletes the subtree only once the
 * store has succeeded. Paste takes the newer of the two sources, checks the target and the whole
 * record, builds new items from it and empties both places again. `copied_item`, `copied_more` and
 * `copied_file_time` belong together and are reset together.
 */
#include "canvas/ItemClipboard.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/JsonNesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using nlohmann::ordered_json;

namespace ItemClipboard {

namespace {
// An empty path means that no override is set, and `file_path` goes on to its other choices.
QString& test_path() {
    static QString path;
    return path;
}

QString& test_mode_path() {
    static QString path;
    return path;
}

// Post routines take no arguments, so the path to delete has to be kept in a static.
void remove_test_mode_file() {
    QFile::remove(test_mode_path());
}

// A clipboard larger than this is not ours.
constexpr qint64 MAX_FILE_SIZE = 512LL * 1024 * 1024;

// A missing key and a value of another type both give the fallback; without the type test, `get`
// would throw on a number or a list.
QString text(const ordered_json& j, const char* key, const QString& fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

// The cast is unchecked, so the type number has to be compared first. Null goes in and comes out
// as null.
BaseItem* as_code_item(QGraphicsItem* g) {
    return g && g->type() == BaseItem::Type ? static_cast<BaseItem*>(g) : nullptr;
}

QGraphicsItem* first_selected(DesignScene& scene) {
    return scene.first_selected_element();
}

// Every record of the tree names a known kind that may stand under its parent.
bool valid_tree(const ordered_json& record, const QString& parent_kind, int depth = 0) {
    const QString kind = text(record, "item_type", QString());
    // The depth limit also bounds this recursion, and with it the one in `build`, which has no
    // limit of its own.
    if (!ItemKinds::is_known(kind) || depth > JsonNesting::MAX_DEPTH)
        return false;
    // The top record is not tested against a parent here, because `item_paste` checks its kind
    // against the real target.
    if (depth > 0 && !ItemKinds::allowed_under(kind, parent_kind))
        return false;
    // entries that are not records are skipped by the build, as a "children" that is no list
    auto kids = record.find("children");
    if (kids == record.end() || !kids->is_array())
        return true;
    for (const auto& child : *kids)
        if (child.is_object() && !valid_tree(child, kind, depth + 1))
            return false;
    return true;
}

// The newer of this scene's copy and the clipboard file: another running instance may
// have copied since. A file that is not ours is refused (`refused` says why) when there
// is no copy of our own to fall back on.
std::optional<ordered_json> paste_source(DesignScene& scene, QString* refused = nullptr) {
    const QFileInfo file(file_path());
    // Without a valid time for our own copy, any existing file counts as newer. Otherwise the file
    // must be strictly newer: a copy stored at 10:00:00 gives way to a file written at 10:00:05,
    // but not to its own file with the equal time.
    const bool file_is_newer = file.exists() && (!scene.copied_item || !scene.copied_file_time.isValid() ||
                                                 file.lastModified() > scene.copied_file_time);
    // A newer file that is refused or unreadable does not lose the scene's own copy, which is
    // returned at the end. If there is none, that return is empty as well.
    if (!scene.copied_item || file_is_newer) {
        const QString problem = AtomicFile::own_file_problem(file_path());
        if (problem.isEmpty()) {
            if (std::optional<ordered_json> data = read_file())
                return data;
        } else if (!scene.copied_item) {
            if (refused)
                *refused = problem;
            return std::nullopt;
        }
    }
    return scene.copied_item;
}

// Keeps the copy in memory and in the file; "" on success, else the error text.
QString store(DesignScene& scene, const ordered_json& tree, bool cut) {
    // Memory is set before the file is written, so a failed write still leaves something to paste
    // in this scene.
    scene.copied_item = tree;
    ordered_json file = ordered_json::object();
    file["copied_item"] = tree;
    file["is_cut"] = cut;
    const QString error = write_file(file);
    // The time is read back from the file and not from the clock, so that `paste_source` does not
    // take our own write for a newer one. After a failure it is left invalid.
    scene.copied_file_time = error.isEmpty() ? QFileInfo(file_path()).lastModified() : QDateTime();
    return error;
}

// Fresh identifiers and time stamps for the whole subtree; returns nullptr when a record
// names an unknown kind.
BaseItem* build(DesignScene& scene, const ordered_json& record, BaseItem* parent, const QString& title_override);

// Copy and cut share their start: the clipboard is emptied before the item is checked.
BaseItem* take_source(DesignScene& scene, QGraphicsItem* given, bool& stop);
} // namespace

// Does not run `valid_tree`, so a caller with a record from outside has to check it first. Only an
// unknown kind at the top gives nullptr; a nested one is left out together with its children. The
// title override applies to the top item alone, and an empty one keeps the record's title.
BaseItem* build_subtree(DesignScene& scene, const ordered_json& record, BaseItem* parent,
                        const QString& title_override) {
    return build(scene, record, parent, title_override);
}

namespace {
BaseItem* build(DesignScene& scene, const ordered_json& record, BaseItem* parent, const QString& title_override) {
    const QString kind = text(record, "item_type", QString());
    if (!ItemKinds::is_known(kind))
        return nullptr;
    const QString title = title_override.isEmpty() ? text(record, "title", "Untitled") : title_override;
    auto* item = new BaseItem(kind, parent, title);
    item->set_item_id(scene.new_unique_id());
    item->created_at = DesignScene::generate_time_stamp();
    item->author = text(record, "author", "Unknown");
    item->code = text(record, "code", "");
    item->icon_text = text(record, "icon_text", "");
    item->layout = text(record, "layout", "");
    item->package_path = text(record, "package_path", "");
    item->docstring = text(record, "docstring", "");
    item->item_tag = text(record, "item_tag", "");
    item->comment = text(record, "comment", "");
    item->revision = text(record, "revision", "1.0");
    if (auto it = record.find("todo_list"); it != record.end() && it->is_array())
        item->todo_list = *it;
    // A root is its own module, so its identifier must be set before this line. Children copy the
    // value from their parent, which is why they are built only further down.
    item->module_id = parent ? parent->module_id : item->item_id();
    double x = 0, y = 0;
    if (auto it = record.find("x"); it != record.end() && it->is_number())
        x = it->get<double>();
    if (auto it = record.find("y"); it != record.end() && it->is_number())
        y = it->get<double>();
    // A record at (100, 40) is placed at (130, 70). Missing or non-numeric coordinates count as 0,
    // which gives (30, 30).
    item->setPos(x + 30, y + 30);
    const QString modifier = text(record, "item_modifire", "");
    if (!modifier.isEmpty())
        item->set_third_icon(modifier);
    if (parent)
        parent->add_child(item);
    else
        scene.addItem(item);
    // The result of each nested build is ignored: a child of unknown kind is skipped and its
    // siblings are still built.
    if (auto kids = record.find("children"); kids != record.end() && kids->is_array())
        for (const auto& child : *kids)
            if (child.is_object())
                build(scene, child, item, QString());
    item->update_path_recursive();
    item->update();
    return item;
}

BaseItem* take_source(DesignScene& scene, QGraphicsItem* given, bool& stop) {
    // Runs before any check, so a copy or cut that is then turned down, for a missing selection or
    // a locked item, still leaves the clipboard empty.
    scene.copied_item.reset();
    scene.copied_more.clear();
    scene.copied_file_time = QDateTime();
    remove_file();
    // Stays true through both early returns, so `stop` and a null result go together.
    stop = true;
    QGraphicsItem* g = given ? given : first_selected(scene);
    if (!g) {
        scene.status("Select an Item First!");
        return nullptr;
    }
    BaseItem* item = as_code_item(g);
    if (!item) {
        scene.status("Please select a valid Item!");
        return nullptr;
    }
    stop = false;
    return item;
}
} // namespace

QString file_path() {
    // The explicit override wins over Qt's test mode, and the user's own file is used only when
    // neither applies.
    if (!test_path().isEmpty())
        return test_path();
    // test runs never touch the user's clipboard, nor each other's, and leave nothing behind
    if (QStandardPaths::isTestModeEnabled()) {
        // The name is built once per process, and the process id in it keeps parallel test runs
        // apart. The clean-up is registered in the same branch, so it is added only once.
        if (test_mode_path().isEmpty()) {
            test_mode_path() =
                QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                    .filePath(
                        QString("quorvin_clipboard_test_%1.json").arg(QCoreApplication::applicationPid()));
            qAddPostRoutine(remove_test_mode_file);
        }
        return test_mode_path();
    }
    return QDir(AppPaths::private_temp_folder()).filePath("quorvin_clipboard.json");
}

void set_file_path_for_tests(const QString& path) {
    test_path() = path;
}

QString write_file(const ordered_json& data) {
    // Non-ASCII characters are written as escapes, and invalid UTF-8 is replaced where the library
    // would by default throw.
    return AtomicFile::write_own(file_path(), QByteArray::fromStdString(data.dump(
                                                  2, ' ', true, ordered_json::error_handler_t::replace)));
}

namespace {
std::optional<ordered_json> read_whole_file() {
    // The size is tested before the file is read into memory, and the nesting before the parser
    // sees the bytes. Parsing runs with exceptions off, so broken JSON comes back as a discarded
    // value and ends as "no data", like every other failure here.
    QFile file(file_path());
    // a link or a device in its place is not a clipboard file of ours
    if (!AtomicFile::own_file_problem(file_path()).isEmpty() || !file.exists() ||
        file.size() > MAX_FILE_SIZE || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (JsonNesting::too_deep(bytes))
        return std::nullopt;
    ordered_json data = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return std::nullopt;
    // Both readers rely on this: once data is returned, `copied_item` is present and is an object.
    auto item = data.find("copied_item");
    if (item == data.end() || !item->is_object())
        return std::nullopt;
    return data;
}
} // namespace

std::optional<ordered_json> read_file() {
    std::optional<ordered_json> data = read_whole_file();
    if (!data)
        return std::nullopt;
    return (*data)["copied_item"];
}

std::vector<ordered_json> read_file_records() {
    std::vector<ordered_json> records;
    std::optional<ordered_json> data = read_whole_file();
    if (!data)
        return records;
    // The main record comes first, then those of `more_items` in file order. Without a usable
    // `copied_item` the list is empty, even if `more_items` has records.
    records.push_back((*data)["copied_item"]);
    if (auto more = data->find("more_items"); more != data->end() && more->is_array())
        for (const auto& record : *more)
            if (record.is_object())
                records.push_back(record);
    return records;
}

void remove_file() {
    QFile::remove(file_path());
}

QString pending_kind(DesignScene& scene) {
    // The refusal reason is not asked for, so a refused file looks the same as an empty clipboard.
    const std::optional<ordered_json> source = paste_source(scene);
    return source && source->is_object() ? text(*source, "item_type", QString()) : QString();
}

void item_copy(DesignScene& scene, QGraphicsItem* given) {
    bool stop = false;
    BaseItem* item = take_source(scene, given, stop);
    if (stop)
        return;
    // The item is checked only after `take_source` has emptied the clipboard, so a refusal here
    // does not bring the earlier copy back.
    if (item->item_lock || item->item_suppress) {
        scene.status("Selected Item is lock or suppress");
        return;
    }
    ordered_json tree = item->get_tree_data();
    tree["is_cut"] = false;
    const QString error = store(scene, tree, false);
    if (!error.isEmpty()) {
        scene.status("Failed to save copy data: " + error);
        return;
    }
    scene.status(QString("Item \"%1\" copied with all children").arg(item->title));
}

void item_cut(DesignScene& scene, QGraphicsItem* given) {
    bool stop = false;
    BaseItem* item = take_source(scene, given, stop);
    if (stop)
        return;
    if (item->item_lock) {
        scene.status("Cannot cut a locked item! Unlock it first.");
        return;
    }
    if (item->item_suppress) {
        scene.status("Cannot cut a suppressed item!");
        return;
    }
    // an editor left open on a cut item would save into nothing; closing it first also
    // lets its unsaved text reach the item before the record is taken
    if (!scene.close_editors_of_subtree(item)) {
        scene.status("Cut cancelled");
        return;
    }
    ordered_json tree = item->get_tree_data();
    tree["is_cut"] = true;
    // The record must be stored before the deletion below, since it is then what the subtree can
    // be rebuilt from. On an error the function returns with the items still in the scene.
    const QString error = store(scene, tree, true);
    if (!error.isEmpty()) {
        scene.status("Failed to save cut data: " + error);
        return;
    }
    // Taken now because `item` must not be used once its subtree is deleted.
    const QString title = item->title;
    scene.delete_subtree(item);
    scene.clearSelection();
    scene.update();
    scene.status(QString("Item \"%1\" cut with all children (Ctrl+V to paste)").arg(title));
}

BaseItem* item_paste(DesignScene& scene, QGraphicsItem* given_target) {
    QString refused;
    const std::optional<ordered_json> source = paste_source(scene, &refused);
    if (!refused.isEmpty()) {
        scene.status("Clipboard file refused: " + refused);
        return nullptr;
    }
    if (!source || !source->is_object()) {
        scene.status("Nothing to paste! Copy or Cut an item first.");
        return nullptr;
    }
    const QString kind = text(*source, "item_type", QString());
    const bool root_kind = ItemKinds::is_root(kind);
    QGraphicsItem* target_g = given_target;
    // A root kind without a given target goes to root level, whatever is selected. Other kinds
    // fall back to the selection and cannot do without a target.
    if (!target_g && !root_kind) {
        target_g = first_selected(scene);
        if (!target_g) {
            scene.status(QString("Cannot paste \"%1\" at root level! Select a target item.").arg(kind));
            return nullptr;
        }
    }
    BaseItem* target = nullptr;
    if (target_g) {
        target = as_code_item(target_g);
        if (!target) {
            scene.status("Please select a valid target Item!");
            return nullptr;
        }
        if (target->item_lock || target->item_suppress) {
            scene.status("The target item is locked or suppressed");
            return nullptr;
        }
        if (!ItemKinds::allowed_under(kind, target->item_type)) {
            scene.status(QString("Cannot paste \"%1\" under \"%2\"!").arg(kind, target->item_type));
            return nullptr;
        }
    }
    // Titles are compared only among the future siblings: those under the target, or the scene's
    // roots.
    QStringList siblings;
    for (BaseItem* b : target ? target->children : scene.root_items())
        siblings << b->title;
    const QString title = text(*source, "title", "Untitled");
    // With a sibling called "Main", a record titled "Main" becomes "Main_copy". Without a clash
    // the empty string tells `build` to keep the record's title.
    const QString new_title = siblings.contains(title) ? title + "_copy" : QString();
    // a record from the file may hold anything: nothing is built unless all of it fits
    BaseItem* top = valid_tree(*source, QString()) ? build(scene, *source, target, new_title) : nullptr;
    if (!top) {
        scene.status("Failed to paste item!");
        return nullptr;
    }
    // The selection ends up as exactly the pasted subtree.
    scene.clearSelection();
    top->setSelected(true);
    for (BaseItem* d : top->get_all_descendants())
        d->setSelected(true);
    // A paste uses the clipboard up after a copy as well as after a cut, and removes the shared
    // file too, so pasting again needs a new copy.
    scene.copied_item.reset();
    scene.copied_more.clear();
    scene.copied_file_time = QDateTime();
    remove_file();
    if (target)
        scene.status(
            QString("Item \"%1\" pasted under \"%2\" with all children").arg(top->title, target->title));
    else
        scene.status(QString("Module \"%1\" pasted at root level with all children").arg(top->title));
    scene.update();
    return top;
}

} // namespace ItemClipboard
