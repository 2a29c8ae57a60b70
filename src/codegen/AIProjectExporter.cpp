/*
 * Writes a design's items as one JSON text document with a comment, metadata and a tree.
 * export_document() builds the tree over the stored input, counts the records into the metadata,
 * settles the output path and streams the text through an atomic file write. The metadata has to
 * be collected before writing, because the comment quotes its numbers. The input_from() functions
 * make the input from a node snapshot, flattening it and sorting it by path length and vertical
 * position.
 */
#include "codegen/AIProjectExporter.h"

#include "core/AtomicFile.h"
#include "core/JsonStringWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <initializer_list>

using nlohmann::ordered_json;

namespace {

// The comparison is exact, including case and blanks, so a kind spelled otherwise falls into none
// of the groups below.
bool one_of(const std::string& kind, std::initializer_list<const char*> kinds) {
    for (const char* k : kinds)
        if (kind == k)
            return true;
    return false;
}
bool is_module_kind(const std::string& k) {
    return one_of(k, {"Module", "Test Module"});
}
bool is_class_kind(const std::string& k) {
    return one_of(
        k, {"Class", "Abstract", "Mixin", "Dataclass", "Exception", "Enum", "Nested Class", "Descriptor"});
}
bool is_method_kind(const std::string& k) {
    return one_of(k, {"Method", "Static Method", "Class Method", "Magic Method", "Property"});
}
bool is_function_kind(const std::string& k) {
    return one_of(k, {"Function", "Async Function", "Generator", "Decorator"});
}

const ordered_json& items_of(const ordered_json& dict) {
    // The result is a reference, so the empty array has to outlive the call. A returned reference
    // to real items is valid only while `dict` stays unchanged.
    static const ordered_json empty = ordered_json::array();
    if (!dict.is_object())
        return empty;
    const auto it = dict.find("items");
    return it != dict.end() && it->is_array() ? *it : empty;
}

// The length of a path as the design's text holds it (UTF-16 units); 0 for none.
qsizetype path_length(const ordered_json* path) {
    if (!path || !path->is_string())
        return 0;
    const std::string& text = path->get_ref<const std::string&>();
    // For plain ASCII the byte count equals the UTF-16 length, which spares the conversion. "é"
    // takes two bytes but counts as 1.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    return ascii ? qsizetype(text.size()) : QString::fromStdString(text).size();
}

} // namespace

AIProjectExporter::AIProjectExporter(ordered_json dict, std::optional<QString> file_path, QString ai_prompt)
    : project_dict(dict.is_object() ? std::move(dict) : ordered_json::object()),
      project_file_path(std::move(file_path)), ai_prompt_(std::move(ai_prompt)) {
    // An empty path is treated as no path, so later code needs to test only whether the optional
    // is set.
    if (project_file_path && project_file_path->isEmpty())
        project_file_path.reset();
    // Only the last suffix is dropped: "shop.v2.json" gives "shop.v2". A file named just ".json"
    // leaves nothing and gets the fallback name.
    project_name = project_file_path ? QFileInfo(*project_file_path).completeBaseName() : QString();
    if (project_name.isEmpty())
        project_name = QStringLiteral("Unnamed Project");
}

bool AIProjectExporter::export_document(const QString& output_path) {
    // Both are cleared first so that they never describe an earlier export.
    written_path_.clear();
    error_.clear();
    if (items_of(project_dict).empty())
        return false;
    // The tree points into project_dict, which therefore must not be changed until the file is
    // written.
    const AIDocumentTree tree(items_of(project_dict));
    _collect_metadata(tree);

    QString path = output_path;
    if (path.isEmpty()) {
        path = _get_default_output_path();
    } else {
        // "plan.jsonc" becomes "plan.txt", "plan.txt" stays as it is, and "plan.json" becomes
        // "plan.json.txt".
        if (path.endsWith(QLatin1String(".jsonc")))
            path.chop(6), path += QStringLiteral(".txt");
        if (!path.endsWith(QLatin1String(".txt")))
            path += QStringLiteral(".txt");
    }
    _save_file(path, tree);
    return true;
}

// Counts every record of the input, including those that find no place in the tree. Records
// without a string kind are counted under "Unknown".
void AIProjectExporter::_collect_metadata(const AIDocumentTree& tree) {
    using Record = AIDocumentTree::Record;
    const auto str = [](const std::string* s, const char* fallback) { return s ? *s : std::string(fallback); };
    ordered_json module_names = ordered_json::array();
    ordered_json module_versions = ordered_json::object();
    ordered_json class_names = ordered_json::array();
    ordered_json item_types = ordered_json::object();
    int modules = 0, classes = 0, methods = 0, functions = 0;
    for (const Record& r : tree.records()) {
        const std::string kind = str(r.kind, "Unknown");
        if (is_module_kind(kind)) {
            ++modules;
            const std::string title = str(r.title, "Unknown");
            module_names.push_back(title);
            // Modules that share a title are each listed in module_names but share one entry here,
            // which holds the revision of the last one.
            module_versions[title] = str(r.revision, "1.0");
        } else if (is_class_kind(kind)) {
            ++classes;
            class_names.push_back(str(r.title, "Unknown"));
        } else if (is_method_kind(kind)) {
            ++methods;
        } else if (is_function_kind(kind)) {
            ++functions;
        }
        // Asking for a new kind creates a null value, which counts as 0, so the first record of a
        // kind sets it to 1.
        ordered_json& count = item_types[kind];
        count = (count.is_number() ? count.get<int>() : 0) + 1;
    }
    int connections = 0;
    if (const auto it = project_dict.find("connections_list"); it != project_dict.end() && it->is_array())
        connections = int(it->size());

    // The keys are written in the order they are assigned here, since ordered_json keeps insertion
    // order.
    metadata = ordered_json::object();
    metadata["project_name"] = project_name.toStdString();
    metadata["total_modules"] = modules;
    metadata["module_names"] = module_names;
    metadata["module_versions"] = module_versions;
    metadata["total_classes"] = classes;
    metadata["class_names"] = class_names;
    metadata["total_methods"] = methods;
    metadata["total_functions"] = functions;
    metadata["total_items"] = int(tree.records().size());
    metadata["item_types"] = item_types;
    metadata["total_connections"] = connections;
    metadata["export_date"] = _get_current_date().toStdString();
    metadata["format_version"] = "1.0";
    metadata["project_file_path"] =
        project_file_path ? project_file_path->toStdString() : std::string("Unknown");
}

// Needs the metadata to be filled, as the lookups below are made on a const object and expect
// their keys to exist. A prompt of blanks alone gives an empty comment, without the project block.
QString AIProjectExporter::_create_ai_comment() const {
    const QString prompt = ai_prompt_.trimmed();
    if (prompt.isEmpty())
        return QString();
    const auto number = [this](const char* key) { return QString::number(metadata[key].get<int>()); };
    const QStringList block{
        QStringLiteral("---"),
        QStringLiteral("PROJECT INFO:"),
        QStringLiteral("Project: ") + project_name,
        QStringLiteral("Modules: ") + number("total_modules"),
        QStringLiteral("Classes: ") + number("total_classes"),
        QStringLiteral("Methods: ") + number("total_methods"),
        QStringLiteral("Functions: ") + number("total_functions"),
        QStringLiteral("Total Items: ") + number("total_items"),
        QStringLiteral("Export Date: ") + QString::fromStdString(metadata["export_date"].get<std::string>()),
        QString(),
        QStringLiteral("---"),
        QStringLiteral("FILE STRUCTURE:"),
        QStringLiteral("This is a JSON file with:"),
        QStringLiteral("- \"metadata\": Project overview"),
        QStringLiteral("- \"tree\": Hierarchical code structure"),
        QStringLiteral("- Each item: type, code (with line numbers 1|code), docstring, children"),
        QStringLiteral("---"),
    };
    QString text = prompt + QStringLiteral("\n\n");
    // Lines with text are indented by four blanks; the empty entry becomes a bare line break.
    for (const QString& line : block)
        text += (line.isEmpty() ? QString() : QStringLiteral("    ") + line) + QLatin1Char('\n');
    return text + QStringLiteral("    ");
}

// With a project file the export lands beside it, so "/work/shop.json" gives
// "/work/shop_<stamp>_AI_Export.txt". Otherwise it goes to the current folder, with the blanks in
// the name turned into underscores.
QString AIProjectExporter::_get_default_output_path() const {
    const QString stamp = _now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    if (project_file_path) {
        const QFileInfo info(*project_file_path);
        return info.absoluteDir().filePath(info.completeBaseName() + QLatin1Char('_') + stamp +
                                           QStringLiteral("_AI_Export.txt"));
    }
    QString name = project_name;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QDir::current().filePath(name + QLatin1Char('_') + stamp + QStringLiteral("_AI_Export.txt"));
}

// The document as the serializer writes it at two blanks with UTF-8 as it is: the
// comment and metadata through it, the tree from the records.
void AIProjectExporter::_write(const AIDocumentTree& tree, const AtomicFile::Sink& sink) const {
    std::string text = "{\n  \"_comment\": ";
    JsonStringWriter::append(text, _create_ai_comment().toStdString(), false);
    text += ",\n  \"metadata\": ";
    // The serializer appends straight to `text`. Broken UTF-8 is replaced rather than thrown as an
    // exception, which would end the export midway.
    nlohmann::detail::serializer<ordered_json> serializer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                          ordered_json::error_handler_t::replace);
    // The last two arguments are the indent step and the starting depth: metadata sits one level
    // down, so its own keys begin at four blanks.
    serializer.dump(metadata, true, false, 2, 2);
    text += ",\n  \"tree\": ";
    if (tree.empty()) {
        text += "{}\n}";
        sink(text.data(), qint64(text.size()));
        return;
    }
    text += "{\n";
    // handed on in pieces of a few hundred KiB: the file is written unbuffered
    constexpr size_t piece = 256 * 1024;
    // Once the sink reports a failure, no later piece is handed to it, the closing braces
    // included.
    bool ok = true;
    for (const std::string& member : tree.members()) {
        text += member;
        // Members are never split, so a piece can be larger than the limit; shorter ones gather
        // until they reach it.
        if (text.size() >= piece) {
            ok = ok && sink(text.data(), qint64(text.size()));
            text.clear();
        }
    }
    text += "\n  }\n}";
    if (ok)
        sink(text.data(), qint64(text.size()));
}

bool AIProjectExporter::_save_file(const QString& path, const AIDocumentTree& tree) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        error_ = QStringLiteral("Could not create the folder %1").arg(info.absolutePath());
        return false;
    }
    // An empty error text means success. Only then is the written path set, so a path there stands
    // for a finished file.
    error_ = AtomicFile::write_streamed(path, [&](const AtomicFile::Sink& sink) { _write(tree, sink); });
    if (!error_.isEmpty())
        return false;
    written_path_ = info.absoluteFilePath();
    return true;
}

QString AIProjectExporter::_get_current_date() const {
    return _now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Returns pointers into the nodes, valid only while the nodes live and stay in place. Shorter
// paths come first, then smaller y, and ties keep the order of the walk. Path lengths 5, 3, 3 with
// y 0, 20, 10 give the third node, then the second, then the first.
std::vector<const ordered_json*> AIProjectExporter::_export_order(const std::vector<const CodeNode*>& roots) {
    struct Entry {
        const ordered_json* record;
        qsizetype path_length;
        double y;
    };
    std::vector<Entry> entries;
    std::vector<const CodeNode*> stack;
    // Pushed in reverse so that the first root is popped first; the children below are pushed the
    // same way.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (*it)
            stack.push_back(*it);
    while (!stack.empty()) { // pre-order, as the scene lists its items
        const CodeNode* node = stack.back();
        stack.pop_back();
        // A suppressed node is left out itself, but its children are still visited and may be
        // listed.
        if (!node->suppressed()) {
            const ordered_json* y = node->field("y");
            entries.push_back({&node->record, path_length(node->field("path")),
                               y && y->is_number() ? y->get<double>() : 0.0});
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(&*it);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.path_length != b.path_length)
            return a.path_length < b.path_length;
        return a.y < b.y;
    });
    std::vector<const ordered_json*> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.push_back(e.record);
    return order;
}

// Copies each record and leaves the nodes as they were. The result has the "items" array that
// export_document() looks for.
ordered_json AIProjectExporter::input_from(const std::vector<const CodeNode*>& roots) {
    ordered_json items = ordered_json::array();
    for (const ordered_json* record : _export_order(roots))
        items.push_back(*record);
    return ordered_json{{"items", std::move(items)}};
}

ordered_json AIProjectExporter::input_from(std::vector<CodeNode>&& roots) {
    ordered_json items = ordered_json::array();
    // the records are taken out of the snapshot, which this call consumes: one copy of the design
    for (const ordered_json* record : _export_order(CodeNode::pointers(roots)))
        items.push_back(std::move(const_cast<ordered_json&>(*record)));
    return ordered_json{{"items", std::move(items)}};
}
