#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

class BaseItem;
class DesignScene;
class QGraphicsItem;

// Copy, cut and paste of whole subtrees. The data lives in the scene's memory and in
// "quorvin_clipboard.json" in a folder only the user can read, so running instances of the
// same user share it.
namespace ItemClipboard {

QString file_path();
// Tests point the clipboard file elsewhere; "" restores the default.
void set_file_path_for_tests(const QString& path);

// "" on success, else the error text.
QString write_file(const nlohmann::ordered_json& data);
// The file's data when it exists and holds a usable clipboard; the file is untrusted.
std::optional<nlohmann::ordered_json> read_file();
void remove_file();
// Every subtree the file holds: "copied_item", then the records of "more_items" (a copy of
// several subtrees at once).
std::vector<nlohmann::ordered_json> read_file_records();
// Builds a record's subtree under `parent` (or as a root) with fresh identifiers and time
// stamps; nullptr when a record names an unknown kind.
BaseItem* build_subtree(DesignScene& scene, const nlohmann::ordered_json& record, BaseItem* parent,
                        const QString& title_override);

// The kind of item a paste would build now; "" when there is nothing to paste.
QString pending_kind(DesignScene& scene);

void item_copy(DesignScene& scene, QGraphicsItem* item);
void item_cut(DesignScene& scene, QGraphicsItem* item);
BaseItem* item_paste(DesignScene& scene, QGraphicsItem* target);

} // namespace ItemClipboard
