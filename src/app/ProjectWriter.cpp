/*
 * Walks a design once and turns it into the JSON text of the project file, a digest of its values,
 * or both. The template document() goes over the project's keys and calls item_record() for each
 * item, and the output object passed in decides whether a value is formatted or hashed. Small
 * overloads such as id_of() and parent_of() let the same walk run over live items or over plain
 * records, so digests from both sources can be compared. The layout is written by hand as string
 * literals, and the depth passed to json() has to agree with their indentation.
 */
#include "app/ProjectWriter.h"

#include "canvas/BaseItem.h"
#include "canvas/ColorMap.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemRecord.h"
#include "core/AtomicFile.h"

#include <QHash>

#include <nlohmann/detail/conversions/to_chars.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

using nlohmann::ordered_json;

namespace {

constexpr char HEX[] = "0123456789abcdef";

// The text form: nlohmann's dump with indent 4 and every non-ASCII character escaped.
class TextOut {
public:
    std::string out;

    void reserve(qsizetype items) { out.reserve(size_t(items) * 1100 + 256); } // about 1 kB a record
    void raw(const char* s) { out.append(s); }
    void raw(const char* s, size_t n) { out.append(s, n); }
    // Writes the quotes too. Quotes, backslashes, control characters, DEL and everything beyond
    // ASCII are escaped, so the result is pure ASCII.
    void text(const QString& s) {
        out.push_back('"');
        // constData, not utf16: the latter reallocates strings that do not own their buffer
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const qsizetype n = s.size();
        auto plain = [](char16_t c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; };
        for (qsizetype i = 0; i < n; ++i) {
            // runs of plain characters are copied in one go: nearly all of a design's text
            if (plain(p[i])) {
                qsizetype end = i + 1;
                while (end < n && plain(p[end]))
                    ++end;
                // The string is grown first and the pointer taken afterwards, since growing may
                // move the buffer. Each character fits in one byte because plain() admits only
                // printable ASCII.
                const size_t at = out.size();
                out.resize(at + size_t(end - i));
                char* to = out.data() + at;
                for (qsizetype k = i; k < end; ++k)
                    *to++ = char(p[k]);
                // The loop's own ++i then lands on the first character after the run: for "ab" and
                // a line break, end is 2, i becomes 1 and the next round sees the line break at 2.
                i = end - 1;
                continue;
            }
            const char16_t c = p[i];
            switch (c) {
            case '"':
                out.append("\\\"");
                continue;
            case '\\':
                out.append("\\\\");
                continue;
            case '\b':
                out.append("\\b");
                continue;
            case '\f':
                out.append("\\f");
                continue;
            case '\n':
                out.append("\\n");
                continue;
            case '\r':
                out.append("\\r");
                continue;
            case '\t':
                out.append("\\t");
                continue;
            default:
                break;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                escape(c);
                escape(p[++i]);
            } else if (QChar::isSurrogate(c)) {
                out.push_back('?'); // what the text's UTF-8 form holds for a lone half
            } else {
                escape(c);
            }
        }
        out.push_back('"');
    }
    // JSON has no infinity or NaN, so these become null. The nlohmann routine is the one its dump
    // uses and keeps a whole number a float: 1 is written as 1.0, where std::to_chars would give
    // 1.
    void number(double v) {
        if (!std::isfinite(v)) {
            out.append("null");
            return;
        }
        std::array<char, 64> buffer;
        char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
        out.append(buffer.data(), size_t(end - buffer.data()));
    }
    void integer(long long v) {
        // The longest value, the smallest 64-bit integer, takes 20 characters with its sign.
        std::array<char, 24> buffer;
        const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
        out.append(buffer.data(), size_t(r.ptr - buffer.data()));
    }
    void boolean(bool v) { out.append(v ? "true" : "false"); }
    void null() { out.append("null"); }
    // Any other value, as the whole document's dump would show it at this depth.
    void json(const ordered_json& v, int level) {
        if (v.is_array() && v.empty()) {
            out.append("[]");
            return;
        }
        // The replace handler substitutes invalid UTF-8 instead of throwing in the middle of a
        // save.
        const std::string dumped = v.dump(4, ' ', true, ordered_json::error_handler_t::replace);
        // The dump starts at column 0, so every line after the first is moved in by `level` steps.
        // At level 1 the members of an object go from 4 to 8 spaces and its closing brace from 0
        // to 4.
        const std::string indent(size_t(level) * 4, ' ');
        // escaped strings hold no raw line break: every one is the dump's own layout
        size_t from = 0;
        for (size_t nl; (nl = dumped.find('\n', from)) != std::string::npos; from = nl + 1) {
            out.append(dumped, from, nl + 1 - from);
            out.append(indent);
        }
        out.append(dumped, from, std::string::npos);
    }

private:
    void escape(char16_t c) {
        const char e[6] = {'\\',       'u', HEX[(c >> 12) & 15], HEX[(c >> 8) & 15], HEX[(c >> 4) & 15],
                           HEX[c & 15]};
        out.append(e, 6);
    }
};

// The same walk, hashing the values instead of formatting them.
class HashOut {
public:
    // Keys, brackets and line breaks arrive through raw() and leave no trace in the digest; only
    // values count.
    void reserve(qsizetype) {}
    void raw(const char*) {}
    void raw(const char*, size_t) {}
    void text(const QString& s) {
        // The length goes in before the characters, so "ab" followed by "c" hashes differently
        // from "a" followed by "bc".
        add_size(s.size());
        add(s.constData(), size_t(s.size()) * sizeof(char16_t));
    }
    void number(double v) { add(&v, sizeof v); }
    void integer(long long v) { add(&v, sizeof v); }
    // Booleans, null and the empty array have no bytes of their own to hash, so each gets a small
    // number: 1 for true, 2 for false, 3 for null and 4 for an empty array.
    void boolean(bool v) { add_size(v ? 1 : 2); }
    void null() { add_size(3); }
    void json(const ordered_json& v, int) {
        if (v.is_array() && v.empty()) {
            add_size(4);
            return;
        }
        const std::string dumped = v.dump();
        add_size(qsizetype(dumped.size()));
        add(dumped.data(), dumped.size());
    }
    // The rest of the buffer must be mixed in first. Each half is padded to 16 hex digits, so a
    // digest is always 32 characters long even when a half starts with zeros.
    QString result() {
        flush();
        return QString::number(quint64(a_), 16).rightJustified(16, '0') +
               QString::number(quint64(b_), 16).rightJustified(16, '0');
    }

private:
    void add_size(qsizetype n) { add(&n, sizeof n); }
    // Small values are gathered so that the hash runs over large blocks instead of a few bytes at
    // a time. A value larger than CHUNK is hashed directly, after the flush above it has emptied
    // the buffer, which keeps the bytes in order. Where the blocks end affects the digest, so a
    // change to CHUNK or to the sequence of calls changes it for large designs.
    void add(const void* data, size_t n) {
        if (buffer_.size() + n > CHUNK)
            flush();
        if (n > CHUNK) {
            mix(QByteArrayView(static_cast<const char*>(data), qsizetype(n)));
            return;
        }
        buffer_.append(static_cast<const char*>(data), n);
    }
    void flush() {
        if (!buffer_.empty())
            mix(QByteArrayView(buffer_.data(), qsizetype(buffer_.size())));
        buffer_.clear();
    }
    // Each half is the seed for its next block, so the order of the blocks matters. The constant
    // keeps the two halves on different seeds.
    void mix(QByteArrayView bytes) {
        a_ = qHash(bytes, a_);
        b_ = qHash(bytes, b_ ^ 0x9e3779b97f4a7c15ull);
    }
    static constexpr size_t CHUNK = 1 << 16;
    std::string buffer_;
    size_t a_ = 0x243f6a8885a308d3ull, b_ = 0x13198a2e03707344ull;
};

// Both at once: a save stores the digest of what it writes, from the same walk.
struct BothOut {
    TextOut text_out;
    HashOut hash_out;
    void reserve(qsizetype items) { text_out.reserve(items); }
    // HashOut ignores raw text and reservations, so only the text side gets them.
    void raw(const char* s) { text_out.raw(s); }
    void raw(const char* s, size_t n) { text_out.raw(s, n); }
    void text(const QString& s) { text_out.text(s), hash_out.text(s); }
    void number(double v) { text_out.number(v), hash_out.number(v); }
    void integer(long long v) { text_out.integer(v), hash_out.integer(v); }
    void boolean(bool v) { text_out.boolean(v), hash_out.boolean(v); }
    void null() { text_out.null(), hash_out.null(); }
    void json(const ordered_json& v, int level) { text_out.json(v, level), hash_out.json(v, level); }
};

// `line_start` carries everything between the previous value and this one: the comma, the line
// break, the indentation and the quoted key.
template <class Out> void field(Out& o, const char* line_start, const QString& value) {
    o.raw(line_start);
    o.text(value);
}

// The fields an item and its record name differently.
const QString& id_of(const BaseItem& item) {
    return item.item_id();
}
const QString& id_of(const ItemRecord& record) {
    return record.item_id;
}
double x_of(const BaseItem& item) {
    return double(item.pos().x());
}
double x_of(const ItemRecord& record) {
    return record.x;
}
double y_of(const BaseItem& item) {
    return double(item.pos().y());
}
double y_of(const ItemRecord& record) {
    return record.y;
}
// The colour is compared and saved by its ColorMap name, which is the form a record holds.
QString color_of(const BaseItem& item) {
    return ColorMap::name_of(item.color);
}
const QString& color_of(const ItemRecord& record) {
    return record.color;
}
// The actual parent item wins over the stored identifier, which serves only while the item has no
// parent item. With neither, null is written.
template <class Out> void parent_of(Out& o, const BaseItem& item) {
    if (const BaseItem* p = item.parent_base_item())
        o.text(p->item_id());
    else if (item.parent_id)
        o.text(*item.parent_id);
    else
        o.null();
}
template <class Out> void parent_of(Out& o, const ItemRecord& record) {
    if (record.parent_id)
        o.text(*record.parent_id);
    else
        o.null();
}
// The connection builds its data anew, so `kept` gives it a place to live. The returned reference
// is good only until the next call with the same `kept`; the overload for records points at the
// existing value and needs no storage.
const ordered_json& link_of(const ConnectionItem* c, ordered_json& kept) {
    kept = c->get_connection_data();
    return kept;
}
const ordered_json& link_of(const ordered_json* record, ordered_json&) {
    return *record;
}

// One item record at depth 2, keys in the record's order (`BaseItem::get_item_data`), from
// an item or from its record (`BaseItem::get_record`).
template <class Out, class Item> void item_record(Out& o, const Item& item) {
    // The literals put the keys at 12 spaces, which is depth 3, hence the 3 given to json() for
    // the to-do list below. A field added here goes into the file and the digest alike, and must
    // exist under the same name in both BaseItem and ItemRecord or get an overload like id_of().
    o.raw("{\n            \"item_id\": ");
    o.text(id_of(item));
    field(o, ",\n            \"created_at\": ", item.created_at);
    field(o, ",\n            \"author\": ", item.author);
    o.raw(",\n            \"item_lock\": ");
    o.boolean(item.item_lock);
    field(o, ",\n            \"item_type\": ", item.item_type);
    field(o, ",\n            \"title\": ", item.title);
    field(o, ",\n            \"revision\": ", item.revision);
    field(o, ",\n            \"item_tag\": ", item.item_tag);
    field(o, ",\n            \"docstring\": ", item.docstring);
    field(o, ",\n            \"code\": ", item.code);
    o.raw(",\n            \"todo_list\": ");
    static const ordered_json no_todos = ordered_json::array();
    o.json(item.todo_list.is_array() ? item.todo_list : no_todos, 3); // both lvalues: no copy
    o.raw(",\n            \"parent_id\": ");
    parent_of(o, item);
    field(o, ",\n            \"path\": ", item.path);
    o.raw(",\n            \"item_suppress\": ");
    o.boolean(item.item_suppress);
    field(o, ",\n            \"item_modifire\": ", item.item_modifire);
    o.raw(",\n            \"line\": ");
    o.integer(item.line);
    field(o, ",\n            \"module_id\": ", item.module_id);
    o.raw(",\n            \"g_flag\": ");
    o.boolean(item.g_flag);
    o.raw(",\n            \"r_flag\": ");
    o.boolean(item.r_flag);
    o.raw(",\n            \"is_folded\": ");
    o.boolean(item.is_folded);
    o.raw(",\n            \"x\": ");
    o.number(x_of(item));
    o.raw(",\n            \"y\": ");
    o.number(y_of(item));
    field(o, ",\n            \"color\": ", color_of(item));
    field(o, ",\n            \"comment\": ", item.comment);
    field(o, ",\n            \"icon_text\": ", item.icon_text);
    // An empty layout or package path leaves out its whole line and adds nothing to the digest.
    if (!item.layout.isEmpty())
        field(o, ",\n            \"layout\": ", item.layout);
    if (!item.package_path.isEmpty())
        field(o, ",\n            \"package_path\": ", item.package_path);
    o.raw("\n        }");
}

// `items` and `links` in save order, as pointers to items or records.
template <class Out, class Items, class Links>
void document(Out& o, const ordered_json& project_dict, const Items& items, const Links& links) {
    // Works on a copy because missing lists may have to be added. Whatever the copy holds under
    // "items" or "connections_list" marks only their position; the content comes from `items` and
    // `links`.
    ordered_json shell = project_dict.is_object() ? project_dict : ordered_json::object();
    // the two lists keep their place in the file; a document without them gets them last
    for (const char* list : {"items", "connections_list"})
        if (!shell.contains(list))
            shell[list] = nullptr;
    o.raw("{");
    bool first = true;
    for (auto it = shell.begin(); it != shell.end(); ++it) {
        o.raw(first ? "\n    \"" : ",\n    \"");
        first = false;
        // keys of a file are already valid JSON text once escaped; reuse the value writer
        const std::string key =
            ordered_json(it.key()).dump(-1, ' ', true, ordered_json::error_handler_t::replace);
        // The opening quote was already written with the indentation, so the dump's own is
        // skipped: for the key name, the five characters name" are taken from the six of "name".
        o.raw(key.data() + 1, key.size() - 1);
        o.raw(": ");
        if (it.key() == "items") {
            o.reserve(qsizetype(items.size()));
            // An empty list stays on one line as [], the way nlohmann's indented dump shows it.
            if (items.empty()) {
                o.raw("[]");
                continue;
            }
            o.raw("[\n        ");
            for (size_t i = 0; i < size_t(items.size()); ++i) {
                if (i)
                    o.raw(",\n        ");
                item_record(o, *items[qsizetype(i)]);
            }
            o.raw("\n    ]");
        } else if (it.key() == "connections_list") {
            if (links.empty()) {
                o.raw("[]");
                continue;
            }
            o.raw("[\n        ");
            // Declared outside the loop so that it outlives each json() call that reads through
            // the reference from link_of().
            ordered_json kept;
            for (size_t i = 0; i < size_t(links.size()); ++i) {
                if (i)
                    o.raw(",\n        ");
                o.json(link_of(links[qsizetype(i)], kept), 2);
            }
            o.raw("\n    ]");
        } else {
            o.json(it.value(), 1);
        }
    }
    // The file ends with the closing brace, without a line break after it.
    o.raw("\n}");
}

template <class Out> void document(Out& o, const DesignScene& scene) {
    document(o, scene.project_dict, scene.items_in_save_order(), scene.saved_connections());
}

} // namespace

namespace ProjectWriter {

// Copies the finished text into the QByteArray, because the buffer in `o` ends with this function.
QByteArray text(const DesignScene& scene) {
    TextOut o;
    document(o, scene);
    return QByteArray(o.out.data(), qsizetype(o.out.size()));
}

QString write(const QString& path, const DesignScene& scene, QString* written_digest) {
    // Without a digest to fill in, the hashing is skipped altogether.
    if (!written_digest)
        return AtomicFile::write(path, text(scene));
    // The digest is handed over before the file is written, so it is filled in even when the write
    // fails. The byte array passed on does not own its bytes; they live in `o`, which must last
    // until the write returns.
    BothOut o;
    document(o, scene);
    *written_digest = o.hash_out.result();
    // written straight from the text: a copy of the whole file would cost as much again
    return AtomicFile::write(
        path, QByteArray::fromRawData(o.text_out.out.data(), qsizetype(o.text_out.out.size())));
}

// Formats no numbers or strings for the file, which makes it cheaper than hashing the finished
// text.
QString digest(const DesignScene& scene) {
    HashOut o;
    document(o, scene);
    return o.result();
}

// Needs no scene. Records and links with the same values, in the order the scene would save them,
// give the same digest as the scene itself.
QString digest(const ordered_json& project_dict, const std::vector<const ItemRecord*>& items,
               const std::vector<const ordered_json*>& links) {
    HashOut o;
    document(o, project_dict, items, links);
    return o.result();
}

} // namespace ProjectWriter
