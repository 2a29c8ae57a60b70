#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

class DesignScene;
struct ItemRecord;

// Writes the design straight from the items into the project file's exact text form
// (the form `ProjectFile::text` gives the same document), without building the document
// first. The digest walks the same fields, so it changes exactly when the file would.
namespace ProjectWriter {

QByteArray text(const DesignScene& scene);
// Writes atomically; "" on success, else the error text. `written_digest` receives the
// digest of what was written, taken in the same pass.
QString write(const QString& path, const DesignScene& scene, QString* written_digest = nullptr);
// A 128-bit fingerprint (hex) of what `text` would write, taken from the fields without
// formatting them: equal designs give equal digests, any change of a saved value changes it.
QString digest(const DesignScene& scene);
// The same of a design held as records in save order (`BaseItem::get_record`, the
// connections' `get_connection_data`) beside the other top-level members.
QString digest(const nlohmann::ordered_json& project_dict, const std::vector<const ItemRecord*>& items,
               const std::vector<const nlohmann::ordered_json*>& links);

} // namespace ProjectWriter
