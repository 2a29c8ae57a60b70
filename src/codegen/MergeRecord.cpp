/*
 * Loads, holds and writes the JSON record of file digests and of the item texts of each file.
 * Loading parses the bytes with simdjson and leaves the items as unread elements, or falls back to
 * nlohmann, which fills the texts at once. A caller that needs the items goes through read(),
 * which unpacks them; the others can carry them unread to text(). Writing joins unread, unpacked
 * and newly set items into one object, sorted by file name. A single prefetch slot behind a mutex
 * lets the load start on another thread before it is asked for.
 */
#include "codegen/MergeRecord.h"

#include "core/JsonNesting.h"
#include "core/JsonStringWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <simdjson.h>

#include <future>
#include <mutex>
#include <optional>
#include <string_view>

namespace dom = simdjson::dom;

// The record as parsed, its files' items not read yet.
struct MergeRecord::Unread {
    // The elements in `files` point into the document this parser owns, so both live and die
    // together, and the parser must not parse again while they are in use.
    dom::parser parser;
    std::map<QString, dom::element> files; // file name -> its items (last of a repeated name)
};

namespace {

QString text_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The view points into the parser's document. A missing key gives an empty view, and so does a
// last value that is no string: {"title":"a","title":3} yields "".
std::string_view view_of(dom::object item, std::string_view key) {
    std::string_view found; // the last of a repeated key, as a full parse keeps it
    for (dom::key_value_pair kv : item)
        if (kv.key == key)
            found = kv.value.is_string() ? std::string_view(kv.value) : std::string_view();
    return found;
}

QString qstring(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A suppressed node drops its whole subtree. A node without an id is not recorded, but its
// children are, with an empty parent_id rather than the id of a higher ancestor. When an id occurs
// twice, the node visited later wins.
void add_texts(const CodeNode& node, const QString& parent_id, std::map<QString, MergeRecord::Text>& out) {
    if (node.suppressed())
        return;
    const QString id = node.item_id();
    if (!id.isEmpty())
        out[id] = {parent_id, node.title(), node.code()};
    for (const CodeNode& child : node.children)
        add_texts(child, id, out);
}

void append_string(std::string& out, std::string_view s) {
    JsonStringWriter::append(out, s, false);
}

void append_string(std::string& out, const QString& s) {
    const QByteArray bytes = s.toUtf8();
    append_string(out, std::string_view(bytes.constData(), size_t(bytes.size())));
}

void append_item(std::string& out, std::string_view id, std::string_view parent, std::string_view title,
                 std::string_view code) {
    append_string(out, id);
    out += ":{\"parent_id\":";
    append_string(out, parent);
    out += ",\"title\":";
    append_string(out, title);
    out += ",\"code\":";
    append_string(out, code);
    out += '}';
}

std::string items_json(const std::map<QString, MergeRecord::Text>& items) {
    std::string out = "{";
    for (const auto& [id, t] : items) {
        // More than the opening brace in `out` means an item came before, so the comma falls only
        // between items.
        if (out.size() > 1)
            out += ',';
        append_item(out, id.toStdString(), t.parent_id.toStdString(), t.title.toStdString(),
                    t.code.toStdString());
    }
    return out += '}';
}

std::string items_json(dom::element file) {
    dom::object items;
    if (file.get(items))
        return "{}";
    // Sorting by QString gives the same item order as the overload for unpacked texts, so a file's
    // items come out alike whether or not they were unpacked. A later value that is no object
    // removes the earlier entry of that id.
    std::map<QString, dom::object> ordered; // one entry per id, the last, as a full parse keeps it
    for (dom::key_value_pair kv : items)
        if (kv.value.is_object())
            ordered[qstring(kv.key)] = dom::object(kv.value);
        else
            ordered.erase(qstring(kv.key));
    std::string out = "{";
    for (const auto& [id, item] : ordered) {
        if (out.size() > 1)
            out += ',';
        append_item(out, id.toStdString(), view_of(item, "parent_id"), view_of(item, "title"),
                    view_of(item, "code"));
    }
    return out += '}';
}

// One item of a tree as a merge records it: its fields as the tree holds them.
struct TreeItem {
    // These are views into the strings of the nodes' own JSON, so the tree must stay unchanged
    // while a TreeItem is in use.
    std::string_view parent_id, title, code;
};

// Taking a reference to the stored string matters: get<std::string>() would return a temporary and
// leave the view dangling.
std::string_view field(const CodeNode& node, const char* key) {
    const auto it = node.record.find(key);
    return it != node.record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                                      : std::string_view();
}

bool valid_utf8(std::string_view s) {
    return simdjson::validate_utf8(s.data(), s.size());
}

// False when a text of the tree is not valid UTF-8: those are recorded as their
// conversion reads them.
bool collect(const CodeNode& node, std::string_view parent_id, std::map<std::string_view, TreeItem>& out) {
    // The walk follows the rules of add_texts for suppressed nodes, missing ids and repeated ids,
    // so that both ways record the same items.
    if (node.suppressed())
        return true;
    const std::string_view id = field(node, "item_id");
    if (!id.empty()) {
        const TreeItem item{parent_id, field(node, "title"), field(node, "code")};
        // The parent id needs no check here: it is either empty or was checked as the id of the
        // node above. One bad text ends the whole walk, and the caller then drops what was
        // collected.
        if (!valid_utf8(id) || !valid_utf8(item.title) || !valid_utf8(item.code))
            return false;
        out[id] = item;
    }
    for (const CodeNode& child : node.children)
        if (!collect(child, id, out))
            return false;
    return true;
}

} // namespace

// The digests and the files' unread items; nothing when the fast parser refuses the text.
std::shared_ptr<const MergeRecord::Unread> MergeRecord::_parse(const QByteArray& bytes,
                                                                std::map<QString, QString>& digests) {
    // Null means only that the parser refused the text. Valid JSON of another shape, such as a
    // list, gives an empty Unread, so the slow reader is not tried for it.
    auto unread = std::make_shared<Unread>();
    dom::element root;
    if (unread->parser.parse(bytes.constData(), size_t(bytes.size())).get(root))
        return nullptr;
    dom::object top;
    if (root.get(top))
        return unread; // not an object: an empty record
    // The last "files" replaces an earlier one instead of being merged with it. If that last one
    // is no object, no digest is read.
    std::optional<dom::element> files, texts; // of a repeated name the last counts, as in a full parse
    for (dom::key_value_pair kv : top) {
        if (kv.key == "files")
            files = kv.value;
        else if (kv.key == "texts")
            texts = kv.value;
    }
    if (files && files->is_object())
        for (dom::key_value_pair kv : dom::object(*files)) {
            if (kv.value.is_string())
                digests[qstring(kv.key)] = qstring(std::string_view(kv.value));
            else
                digests.erase(qstring(kv.key));
        }
    if (texts && texts->is_object())
        for (dom::key_value_pair kv : dom::object(*texts)) {
            // Only the element is kept; the items inside are not looked at until read() or
            // _append_texts needs them.
            if (kv.value.is_object())
                unread->files[qstring(kv.key)] = kv.value;
            else
                unread->files.erase(qstring(kv.key));
        }
    return unread;
}

namespace {

// The record as nlohmann reads it, for a text the fast parser refuses.
MergeRecord read_slowly(const QByteArray& bytes) {
    MergeRecord record;
    // With exceptions turned off, broken text yields a discarded value, which is no object, so the
    // caller gets an empty record.
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object())
        return record;
    if (const auto files = json.find("files"); files != json.end() && files->is_object())
        for (auto it = files->begin(); it != files->end(); ++it)
            if (it->is_string())
                record.digests[QString::fromStdString(it.key())] = QString::fromStdString(it->get<std::string>());
    if (const auto texts = json.find("texts"); texts != json.end() && texts->is_object())
        for (auto file = texts->begin(); file != texts->end(); ++file) {
            if (!file->is_object())
                continue;
            // The entry is made before its items are read, so a file with no usable items still
            // keeps its name in the record.
            auto& items = record.texts[QString::fromStdString(file.key())];
            for (auto it = file->begin(); it != file->end(); ++it)
                if (it->is_object())
                    items[QString::fromStdString(it.key())] = {text_of(*it, "parent_id"), text_of(*it, "title"),
                                                               text_of(*it, "code")};
        }
    return record;
}

std::optional<QByteArray> record_bytes(const QString& path) {
    QFile store(path);
    if (!store.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = store.readAll();
    // The nesting is checked before either parser sees the bytes. Text that is too deep counts as
    // an unreadable file, and the record stays empty.
    if (JsonNesting::too_deep(bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

QString MergeRecord::path_in(const QString& src_path) {
    return QDir(src_path).filePath(QLatin1String(FILE_NAME));
}

namespace {
struct Prefetched {
    std::mutex mutex;
    QString path;
    std::future<MergeRecord> record;
};

Prefetched& prefetched() {
    static Prefetched p;
    return p;
}
} // namespace

void MergeRecord::prefetch_for_merge(const QString& path) {
    Prefetched& p = prefetched();
    const std::lock_guard lock(p.mutex);
    // only what the merge will read: never through a link, never a pipe that could block
    const QFileInfo info(path);
    // The future stays valid until its result is taken, so a second prefetch does nothing while
    // the first is still waiting, even for another path.
    if (p.record.valid() || info.isSymLink() || !info.isFile())
        return;
    p.path = path;
    p.record = std::async(std::launch::async, [path] { return _read_now(path); });
}

MergeRecord MergeRecord::read_for_merge(const QString& path) {
    Prefetched& p = prefetched();
    {
        const std::lock_guard lock(p.mutex);
        // get() waits for the reading thread with the mutex held and leaves the future invalid.
        // The prefetched record is thus handed out once, and the next call reads the file again.
        if (p.record.valid() && p.path == path)
            return p.record.get();
    }
    return _read_now(path);
}

MergeRecord MergeRecord::_read_now(const QString& path) {
    MergeRecord record;
    const std::optional<QByteArray> bytes = record_bytes(path);
    if (!bytes)
        return record;
    record.unread_ = _parse(*bytes, record.digests);
    if (!record.unread_)
        record = read_slowly(*bytes);
    // This has to follow the fallback, because assigning the result of read_slowly replaces the
    // whole record.
    record.as_read_ = *bytes;
    return record;
}

MergeRecord MergeRecord::read(const QString& path) {
    MergeRecord record = read_for_merge(path);
    if (record.unread_) {
        // The strings are copied out of the parser's document here, so `texts` no longer depends
        // on it.
        for (const auto& [name, file] : record.unread_->files) {
            auto& items = record.texts[name];
            dom::object all;
            if (file.get(all))
                continue;
            for (dom::key_value_pair kv : all)
                if (kv.value.is_object()) {
                    const dom::object item(kv.value);
                    items[qstring(kv.key)] = {qstring(view_of(item, "parent_id")), qstring(view_of(item, "title")),
                                              qstring(view_of(item, "code"))};
                } else {
                    items.erase(qstring(kv.key));
                }
        }
        // Once unpacked, `texts` must be the only source: with unread_ still set, a file erased
        // from `texts` would come back in _append_texts.
        record.unread_.reset();
    }
    return record;
}

// The usual path writes the nodes' UTF-8 straight into the JSON without a detour through QString.
// Only a tree with invalid UTF-8 takes the slower way over texts_of.
std::string MergeRecord::items_json_of(const CodeNode& module) {
    std::map<std::string_view, TreeItem> items;
    if (!collect(module, std::string_view(), items))
        return items_json(texts_of(module));
    std::string out = "{";
    for (const auto& [id, t] : items) {
        if (out.size() > 1)
            out += ',';
        append_item(out, id, t.parent_id, t.title, t.code);
    }
    return out += '}';
}

// The JSON must be a complete object, since _append_texts copies it out as it stands. Unread items
// of the same file need no removal, because the written ones take precedence there.
void MergeRecord::set_items_json(const QString& file_name, std::string json) {
    texts.erase(file_name);
    written_[file_name] = std::move(json);
}

void MergeRecord::_append_texts(std::string& out) const {
    // the files of all three kinds, in the order of their names
    std::map<QString, int> names;
    // Later loops overwrite earlier marks: 0 is unread, 1 unpacked, 2 newly written. A file that
    // is both unread and newly written ends at 2, so its old items are left out and its name
    // appears once.
    if (unread_)
        for (const auto& [name, file] : unread_->files)
            names[name] = 0;
    for (const auto& [name, items] : texts)
        names[name] = 1;
    for (const auto& [name, json] : written_)
        names[name] = 2;
    out += '{';
    bool first = true;
    for (const auto& [name, kind] : names) {
        if (!first)
            out += ',';
        first = false;
        append_string(out, name);
        out += ':';
        if (kind == 2)
            out += written_.at(name);
        else if (kind == 1)
            out += items_json(texts.at(name));
        else
            out += items_json(unread_->files.at(name));
    }
    out += '}';
}

// An empty record gives {"version":1,"files":{},"texts":{}}. Both maps are sorted, so equal
// contents give equal bytes.
QByteArray MergeRecord::text() const {
    std::string out = "{\"version\":1,\"files\":{";
    bool first = true;
    for (const auto& [name, hex] : digests) {
        if (!first)
            out += ',';
        first = false;
        append_string(out, name);
        out += ':';
        append_string(out, hex);
    }
    out += "},\"texts\":";
    _append_texts(out);
    out += '}';
    return QByteArray::fromStdString(out);
}

// The digest is 64 lower-case hex characters, and digests are compared as text, so every one has
// to be made in this form.
QString MergeRecord::digest_of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The module node itself is recorded too when it has an id, with an empty parent_id.
std::map<QString, MergeRecord::Text> MergeRecord::texts_of(const CodeNode& module) {
    std::map<QString, Text> out;
    add_texts(module, QString(), out);
    return out;
}
