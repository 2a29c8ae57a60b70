/*
 * Turns the flat item list of a project into one nested JSON document for an AI reader and streams
 * it to a text file. export_document counts the records into metadata, links them by parent
 * identifier into a tree, builds the leading comment from those counts, and saves the result.
 * These steps share member state (metadata, children_of_, tree, export_data), so their order is
 * fixed. The input_from functions prepare such an item list from design snapshots, leaving out
 * suppressed nodes and sorting the rest.
 */
#include "codegen/AIProjectExporter.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

using nlohmann::ordered_json;

namespace {

// Compares whole strings and respects case, so a kind spelled differently falls into no group and
// is counted only under item_types.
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

// The string under `key`; `fallback` when missing or not a string.
std::string str(const ordered_json& record, const char* key, const std::string& fallback = std::string()) {
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The same without a copy, "" when missing.
const std::string& sref(const ordered_json& record, const char* key) {
    // The result refers either to the string inside the record or to this static empty one, so it
    // costs no allocation. It is valid only while the record is neither changed nor destroyed.
    static const std::string empty;
    if (!record.is_object())
        return empty;
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get_ref<const std::string&>() : empty;
}

QString qstr(const ordered_json& record, const char* key, const QString& fallback = QString()) {
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>())
                                                 : fallback;
}

const ordered_json& items_of(const ordered_json& dict) {
    static const ordered_json empty = ordered_json::array();
    if (!dict.is_object())
        return empty;
    const auto it = dict.find("items");
    // Both branches are lvalues of the same const type, so the function returns a reference into
    // dict and not to a temporary. Callers can treat a missing or mistyped list as an empty one.
    return it != dict.end() && it->is_array() ? *it : empty;
}

bool is_root(const ordered_json& record) {
    if (!record.is_object())
        return false;
    const auto it = record.find("parent_id");
    // A missing, null or empty parent_id makes a root. A parent_id of another type, such as a
    // number, does not, and neither does a record that is not an object.
    return it == record.end() || it->is_null() ||
           (it->is_string() && it->get_ref<const std::string&>().empty());
}

} // namespace

AIProjectExporter::AIProjectExporter(ordered_json dict, std::optional<QString> file_path, QString ai_prompt)
    : project_dict(dict.is_object() ? std::move(dict) : ordered_json::object()),
      project_file_path(std::move(file_path)), ai_prompt_(std::move(ai_prompt)) {
    // An empty path is treated like no path, so later code has to test only the optional.
    if (project_file_path && project_file_path->isEmpty())
        project_file_path.reset();
    // Removes just the last suffix: shop.v2.oop gives shop.v2. The placeholder name below also
    // covers a path whose base name is empty.
    project_name = project_file_path ? QFileInfo(*project_file_path).completeBaseName() : QString();
    if (project_name.isEmpty())
        project_name = QStringLiteral("Unnamed Project");
}

std::optional<ordered_json> AIProjectExporter::export_document(const QString& output_path) {
    // Clears the outcome of an earlier call, so that the path and the error always belong to this
    // one.
    written_path_.clear();
    error_.clear();
    // An empty design is the one case that returns nullopt; it writes no file and sets no error.
    if (items_of(project_dict).empty())
        return std::nullopt;
    _collect_metadata();
    _build_tree();
    export_data = ordered_json::object();
    // Has to come before the next line, because the comment reads its counts from metadata, which
    // is moved away there.
    export_data["_comment"] = _create_ai_comment().toStdString();
    // Moved, not copied: a large design's tree is most of the document.
    export_data["metadata"] = std::move(metadata);
    export_data["tree"] = std::move(tree);
    // Puts the moved-from members back to empty objects, so that they hold a defined value again.
    metadata = ordered_json::object();
    tree = ordered_json::object();

    QString path = output_path;
    if (path.isEmpty()) {
        path = _get_default_output_path();
    } else {
        // Only these exact endings are recognised: a.jsonc becomes a.txt, a.txt stays, and a.json
        // becomes a.json.txt.
        if (path.endsWith(QLatin1String(".jsonc")))
            path.chop(6), path += QStringLiteral(".txt");
        if (!path.endsWith(QLatin1String(".txt")))
            path += QStringLiteral(".txt");
    }
    // A failed write does not change the return value: the document is still returned, and the
    // failure shows in error_ and in the empty written_path_.
    _save_file(path);
    // Moves the document out to avoid a copy, which is possible because saving has already
    // finished reading export_data.
    return std::move(export_data);
}

void AIProjectExporter::_collect_metadata() {
    const ordered_json& items = items_of(project_dict);
    ordered_json module_names = ordered_json::array();
    ordered_json module_versions = ordered_json::object();
    ordered_json class_names = ordered_json::array();
    ordered_json item_types = ordered_json::object();
    int modules = 0, classes = 0, methods = 0, functions = 0;
    // Counts the flat list, not the tree, so records that find no place in the tree are included.
    // A record without a usable kind is counted as Unknown.
    for (const ordered_json& r : items) {
        const std::string kind = str(r, "item_type", "Unknown");
        if (is_module_kind(kind)) {
            ++modules;
            const std::string title = str(r, "title", "Unknown");
            module_names.push_back(title);
            // Keyed by title, so two modules of the same name appear twice in module_names but
            // share one entry here, holding the later revision.
            module_versions[title] = str(r, "revision", "1.0");
        } else if (is_class_kind(kind)) {
            ++classes;
            class_names.push_back(str(r, "title", "Unknown"));
        } else if (is_method_kind(kind)) {
            ++methods;
        } else if (is_function_kind(kind)) {
            ++functions;
        }
        // operator[] creates a null entry the first time a kind is seen; the number test reads it
        // as 0, so the first record gives 1.
        ordered_json& count = item_types[kind];
        count = (count.is_number() ? count.get<int>() : 0) + 1;
    }
    int connections = 0;
    if (const auto it = project_dict.find("connections_list"); it != project_dict.end() && it->is_array())
        connections = int(it->size());

    metadata = ordered_json::object();
    metadata["project_name"] = project_name.toStdString();
    metadata["total_modules"] = modules;
    metadata["module_names"] = module_names;
    metadata["module_versions"] = module_versions;
    metadata["total_classes"] = classes;
    metadata["class_names"] = class_names;
    metadata["total_methods"] = methods;
    metadata["total_functions"] = functions;
    metadata["total_items"] = int(items.size());
    metadata["item_types"] = item_types;
    metadata["total_connections"] = connections;
    metadata["export_date"] = _get_current_date().toStdString();
    metadata["format_version"] = "1.0";
    metadata["project_file_path"] =
        project_file_path ? project_file_path->toStdString() : std::string("Unknown");
}

// Works with positions in the item array instead of identifiers: index maps an identifier to its
// position, and children_of_ holds the child positions for each one. _build_tree_item relies on
// both using the same array, so project_dict must not change in between.
void AIProjectExporter::_build_tree() {
    const ordered_json& items = items_of(project_dict);
    const int n = int(items.size());
    std::unordered_map<std::string, int> index;
    index.reserve(n);
    for (int i = 0; i < n; ++i)
        if (items[i].is_object() && items[i].contains("item_id"))
            index[sref(items[i], "item_id")] = i; // a repeated identifier keeps the later record
    children_of_.assign(n, {});
    for (int i = 0; i < n; ++i) {
        if (is_root(items[i]) || !items[i].is_object())
            continue;
        // Only the indexed record of an identifier takes part in the tree.
        const auto self = index.find(sref(items[i], "item_id"));
        if (!items[i].contains("item_id") || self == index.end() || self->second != i)
            continue;
        const auto parent = index.find(sref(items[i], "parent_id"));
        // A child whose parent is not in the list is attached nowhere. It is then missing from the
        // tree, although the metadata counts it.
        if (parent != index.end())
            children_of_[parent->second].push_back(i);
    }
    // Kind, then title, compared as UTF-8 bytes, which orders by code point.
    for (std::vector<int>& kids : children_of_)
        std::stable_sort(kids.begin(), kids.end(), [&items](int a, int b) {
            // For example, a Class comes before a Method, and within one kind Zeta comes before
            // alpha, because capitals have smaller byte values. The references avoid copying two
            // strings for each comparison, and equal pairs keep their order in the list.
            const std::string& ka = sref(items[a], "item_type");
            const std::string& kb = sref(items[b], "item_type");
            if (ka != kb)
                return ka < kb;
            return sref(items[a], "title") < sref(items[b], "title");
        });

    // Two lists, because modules are preferred: as soon as one root is a module, roots of other
    // kinds are left out of the tree. Only a design without any module root uses all its roots as
    // tops.
    std::vector<int> roots, module_roots;
    for (int i = 0; i < n; ++i) {
        if (!is_root(items[i]))
            continue;
        roots.push_back(i);
        if (is_module_kind(sref(items[i], "item_type")))
            module_roots.push_back(i);
    }
    tree = ordered_json::object();
    const std::vector<int>& tops = module_roots.empty() ? roots : module_roots;
    // Reserved: growing would copy every subtree built so far (its keys are const).
    tree.get_ref<ordered_json::object_t&>().reserve(tops.size());
    // One set of marks for all tops, so a record is built at most once in the whole document.
    std::vector<char> visited(n, 0);
    for (int r : tops)
        tree["Module: " + str(items[r], "title", "Unknown")] = _build_tree_item(r, visited);
}

// Builds one record and, by recursion, its descendants, so the call depth equals the nesting of
// the design. children_of_ must be filled and sorted before the first call.
ordered_json AIProjectExporter::_build_tree_item(int index, std::vector<char>& visited) const {
    const ordered_json& r = items_of(project_dict)[index];
    visited[index] = 1; // a record whose parents form a cycle is built once
    // ordered_json keeps insertion order, so the assignments below fix the order of the keys in
    // the file. The ten keys are type, code, title, path, modifiers, docstring, tags, author,
    // revision and children; a further key should raise the reservation too.
    ordered_json item = ordered_json::object();
    item.get_ref<ordered_json::object_t&>().reserve(10); // every key an item can have
    item["type"] = str(r, "item_type", "Unknown");
    item["code"] = _extract_code_with_lines(sref(r, "code"));
    // Empty texts are left out here and below to keep the document short; type and code are
    // written for every item.
    if (const std::string& title = sref(r, "title"); !title.empty())
        item["title"] = title;
    if (const std::string& path = sref(r, "path"); !path.empty())
        item["path"] = path;

    if (const QString modifier = qstr(r, "item_modifire").trimmed(); !modifier.isEmpty()) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // A comma anywhere makes the comma the only separator, so a modifier may then contain
        // blanks: "a, b c" gives "a" and "b c", while "a b c" gives three entries.
        const QStringList pieces =
            modifier.contains(QLatin1Char(',')) ? modifier.split(QLatin1Char(',')) : modifier.split(blanks);
        ordered_json modifiers = ordered_json::array();
        // Empty pieces, such as those from a doubled or trailing comma, are skipped, so a field
        // holding only commas produces no modifiers key.
        for (const QString& p : pieces)
            if (!p.trimmed().isEmpty())
                modifiers.push_back(p.trimmed().toStdString());
        if (!modifiers.empty())
            item["modifiers"] = std::move(modifiers);
    }

    // The document has a single key for both texts: the docstring wins, and the comment is used
    // only if there is none.
    const std::string& docstring = sref(r, "docstring");
    const std::string& comment = sref(r, "comment");
    if (!docstring.empty())
        item["docstring"] = docstring;
    else if (!comment.empty())
        item["docstring"] = comment;
    for (const char* key : {"item_tag", "author", "revision"}) {
        const std::string& value = sref(r, key);
        // item_tag is the one key renamed on output. The comparison goes through std::string
        // because comparing two const char pointers would compare addresses.
        if (!value.empty())
            item[key == std::string("item_tag") ? "tags" : key] = value;
    }
    ordered_json children = ordered_json::array();
    // Room for all children is reserved at once, so the array does not have to move finished
    // subtrees while it grows.
    children.get_ref<ordered_json::array_t&>().reserve(children_of_[index].size());
    for (int k : children_of_[index])
        if (!visited[k])
            children.push_back(_build_tree_item(k, visited));
    if (!children.empty())
        item["children"] = std::move(children);
    return item;
}

std::string AIProjectExporter::_extract_code_with_lines(const std::string& code) {
    // Real lines are numbered from 1, so the 0 marks this as a placeholder and not as source text.
    if (code.empty())
        return "0|(No code)";
    std::string out;
    // A guess at the final size, one eighth more than the code for the prefixes; being wrong costs
    // only another allocation.
    out.reserve(code.size() + code.size() / 8 + 8);
    int number = 1;
    out += "1|";
    for (const char c : code) {
        out += c;
        // The prefix is added after each newline, so "a\nb" becomes "1|a\n2|b". Code that ends in
        // a newline gets a last, empty numbered line: "a\n" becomes "1|a\n2|".
        if (c == '\n') {
            out += std::to_string(++number);
            out += '|';
        }
    }
    return out;
}

QString AIProjectExporter::_create_ai_comment() const {
    const QString prompt = ai_prompt_.trimmed();
    // Without a prompt the project summary is left out as well, and the _comment key holds an
    // empty string.
    if (prompt.isEmpty())
        return QString();
    // This method is const, so metadata[key] cannot create a missing key, and reading one that
    // does not exist is undefined. Every key used below must therefore have been set by
    // _collect_metadata.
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
    // Lines with text are indented by four blanks; the empty line stays empty, without trailing
    // blanks.
    for (const QString& line : block)
        text += (line.isEmpty() ? QString() : QStringLiteral("    ") + line) + QLatin1Char('\n');
    return text + QStringLiteral("    ");
}

QString AIProjectExporter::_get_default_output_path() const {
    const QString stamp = _now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // Next to the project file if there is one: for shop.oop the name is shop_, then the time
    // stamp, then _AI_Export.txt. The stamp has seconds, so exports made in different seconds do
    // not overwrite each other.
    if (project_file_path) {
        const QFileInfo info(*project_file_path);
        return info.absoluteDir().filePath(info.completeBaseName() + QLatin1Char('_') + stamp +
                                           QStringLiteral("_AI_Export.txt"));
    }
    // Without a project file the name comes from project_name, with blanks replaced, and the file
    // goes into the current directory. An unnamed design thus starts with Unnamed_Project_.
    QString name = project_name;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QDir::current().filePath(name + QLatin1Char('_') + stamp + QStringLiteral("_AI_Export.txt"));
}

namespace {
// Collects the serializer's characters into pieces of 64 KiB for the sink, so the
// document's text never exists whole.
class SinkAdapter : public nlohmann::detail::output_adapter_protocol<char> {
public:
    // Keeps only a reference to the sink, which therefore has to outlive the adapter.
    explicit SinkAdapter(const AtomicFile::Sink& sink) : sink_(sink) { buffer_.reserve(capacity); }
    // A last resort for text still in the buffer; write_document flushes explicitly, so the buffer
    // is normally empty by now.
    ~SinkAdapter() override { flush(); }
    void write_character(char c) override {
        buffer_.push_back(c);
        if (buffer_.size() >= capacity)
            flush();
    }
    void write_characters(const char* s, std::size_t length) override {
        // The string is appended whole before the size is tested, so a piece can exceed the
        // capacity: 60000 buffered bytes followed by a string of 100000 reach the sink as one
        // piece of 160000.
        buffer_.append(s, length);
        if (buffer_.size() >= capacity)
            flush();
    }
    void flush() {
        // After the sink has returned false once, it is not called again. The serializer cannot be
        // stopped from here and runs to its end.
        if (!buffer_.empty() && ok_)
            ok_ = sink_(buffer_.data(), qint64(buffer_.size()));
        // Cleared even when nothing was delivered, so the rest of a failed document does not pile
        // up in memory.
        buffer_.clear();
    }

private:
    static constexpr std::size_t capacity = 64 * 1024;
    const AtomicFile::Sink& sink_;
    std::string buffer_;
    bool ok_ = true;
};
} // namespace

void AIProjectExporter::write_document(const ordered_json& document, const AtomicFile::Sink& sink) {
    // The serializer takes its output adapter as a shared pointer; this second owner keeps the
    // adapter reachable for the final flush.
    auto adapter = std::make_shared<SinkAdapter>(sink);
    // replace puts the Unicode replacement character in place of invalid UTF-8, where the default
    // handler would throw and end the export over one bad byte. The serializer class belongs to
    // the library's detail namespace, so an update of the library may change it.
    nlohmann::detail::serializer<ordered_json> serializer(adapter, ' ',
                                                          ordered_json::error_handler_t::replace);
    // Pretty output with an indent of 2, and without escaping non-ASCII characters, which stay
    // readable as UTF-8.
    serializer.dump(document, true, false, 2);
    // Delivers the last piece, which is usually smaller than the capacity.
    adapter->flush();
}

QByteArray AIProjectExporter::document_text(const ordered_json& document) {
    QByteArray text;
    // The opposite of streaming to a file: the pieces are joined in memory, so the whole text
    // exists at once. This sink never refuses a piece.
    write_document(document, [&text](const char* data, qint64 size) {
        text.append(data, size);
        return true;
    });
    return text;
}

bool AIProjectExporter::_save_file(const QString& path) {
    const QFileInfo info(path);
    // The folder has to exist before the file is written; mkpath also creates missing parents and
    // succeeds if the folder is already there.
    if (!QDir().mkpath(info.absolutePath())) {
        error_ = QStringLiteral("Could not create the folder %1").arg(info.absolutePath());
        return false;
    }
    // The callback serializes straight from export_data, so the document must be complete and must
    // stay in place until this call returns.
    error_ = AtomicFile::write_streamed(
        path, [this](const AtomicFile::Sink& sink) { write_document(export_data, sink); });
    if (!error_.isEmpty())
        return false;
    // Set only after a successful write, so a path here means that the file was written.
    written_path_ = info.absoluteFilePath();
    return true;
}

QString AIProjectExporter::_get_current_date() const {
    return _now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::vector<const ordered_json*> AIProjectExporter::_export_order(const std::vector<const CodeNode*>& roots) {
    // Holds the sort keys next to the record, so they are worked out once for each node and not in
    // every comparison.
    struct Entry {
        const ordered_json* record;
        qsizetype path_length;
        double y;
    };
    std::vector<Entry> entries;
    std::vector<const CodeNode*> stack;
    // Pushed in reverse, because the stack hands out the last entry first; the first root is then
    // visited first. Null pointers are dropped here.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (*it)
            stack.push_back(*it);
    while (!stack.empty()) { // pre-order, as the scene lists its items
        const CodeNode* node = stack.back();
        stack.pop_back();
        // Suppression leaves out only the node itself; its children are still pushed below and
        // judged by their own flag.
        if (!node->suppressed()) {
            // For a record that is not an object, both iterators are end(), so such a node gets y
            // 0, like one whose y is missing or not a number.
            const auto y = node->record.is_object() ? node->record.find("y") : node->record.end();
            entries.push_back({&node->record, node->text("path").size(),
                               y != node->record.end() && y->is_number() ? y->get<double>() : 0.0});
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(&*it);
    }
    // Shorter paths come first, then smaller y. Nodes with (path length, y) of (4, 50), (9, 10)
    // and (4, 20) come out as (4, 20), (4, 50), (9, 10). Being stable, the sort leaves full ties
    // in pre-order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.path_length != b.path_length)
            return a.path_length < b.path_length;
        return a.y < b.y;
    });
    // The pointers refer to the records inside the caller's nodes, so those nodes must not be
    // moved or destroyed while the result is in use.
    std::vector<const ordered_json*> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.push_back(e.record);
    return order;
}

ordered_json AIProjectExporter::input_from(const std::vector<const CodeNode*>& roots) {
    ordered_json items = ordered_json::array();
    // Copies each record, so the caller's nodes stay intact; the overload below saves that copy
    // when the snapshot is no longer needed.
    for (const ordered_json* record : _export_order(roots))
        items.push_back(*record);
    // The inner pair becomes one key and its value, so this is an object and not an array. It has
    // no connections_list, so a document made from it reports 0 connections.
    return ordered_json{{"items", std::move(items)}};
}

// The cast only removes a const added by the pointer types: the nodes belong to roots and are not
// const themselves. The complete order exists before the first record is moved, which matters
// because sorting reads the path and y from those records.
ordered_json AIProjectExporter::input_from(std::vector<CodeNode>&& roots) {
    ordered_json items = ordered_json::array();
    // the records are taken out of the snapshot, which this call consumes: one copy of the design
    for (const ordered_json* record : _export_order(CodeNode::pointers(roots)))
        items.push_back(std::move(const_cast<ordered_json&>(*record)));
    return ordered_json{{"items", std::move(items)}};
}
