/*
 * Turns the export's flat list of records into the text of a nested tree, without building JSON
 * values for it. The constructor takes pointers to each record's strings, links children to
 * parents by identifier, sorts siblings and picks the top entries. After that members() writes one
 * text per top entry, each by a recursive walk that numbers the code lines and leaves out empty
 * fields. Reading and writing both run on several threads, which is why results go into slots
 * sized beforehand.
 */
#include "codegen/AIDocumentTree.h"

#include "core/JsonStringWriter.h"
#include "core/ParallelRanges.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string_view>
#include <unordered_map>

using nlohmann::ordered_json;

namespace {

using Record = AIDocumentTree::Record;

// Keeps pointers to the strings inside the record, so nothing is copied. A value that is no object
// gives a Record with every flag false, which keeps it out of both the roots and the children.
Record read_record(const ordered_json& r) {
    Record f;
    if (!r.is_object())
        return f;
    f.object = true;
    f.root = true;
    for (auto it = r.begin(); it != r.end(); ++it) {
        const std::string& key = it.key();
        const ordered_json& v = it.value();
        const std::string* s = v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
        // A field of another type than string leaves its pointer null, but has_id is still set, as
        // it tells of the key's presence and not of its type.
        if (key == "item_id")
            f.has_id = true, f.id = s;
        else if (key == "parent_id")
            f.parent = s, f.root = v.is_null() || (s && s->empty());
        else if (key == "item_type")
            f.kind = s;
        else if (key == "title")
            f.title = s;
        else if (key == "code")
            f.code = s;
        else if (key == "path")
            f.path = s;
        else if (key == "item_modifire")
            f.modifier = s;
        else if (key == "docstring")
            f.docstring = s;
        else if (key == "comment")
            f.comment = s;
        else if (key == "item_tag")
            f.tag = s;
        else if (key == "author")
            f.author = s;
        else if (key == "revision")
            f.revision = s;
    }
    return f;
}

std::string_view view(const std::string* s) {
    return s ? std::string_view(*s) : std::string_view();
}
// The fallback stands in for a null pointer only; a string that is present but empty stays empty.
std::string_view view(const std::string* s, std::string_view fallback) {
    return s ? std::string_view(*s) : fallback;
}

bool is_module_kind(std::string_view k) {
    return k == "Module" || k == "Test Module";
}

void indent(std::string& out, int blanks) {
    out.append(size_t(blanks), ' ');
}

// ",\n" and the indented key of a member after the first.
void next_key(std::string& out, int blanks, const char* key) {
    out += ",\n";
    indent(out, blanks);
    out += '"';
    out += key;
    out += "\": ";
}

// The modifiers of an item: split at commas when it has one, else at blanks.
QStringList modifiers_of(const std::string& text) {
    // "cached, class level" gives "cached" and "class level", while "static  cached" gives
    // "static" and "cached". Empty pieces are dropped, so "a,,b" gives two modifiers and "," gives
    // none.
    const QString modifier = QString::fromStdString(text).trimmed();
    if (modifier.isEmpty())
        return {};
    // one per thread: the tree is written on several
    thread_local const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces =
        modifier.contains(QLatin1Char(',')) ? modifier.split(QLatin1Char(',')) : modifier.split(blanks);
    QStringList out;
    for (const QString& p : pieces)
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

} // namespace

AIDocumentTree::AIDocumentTree(const ordered_json& items) {
    const int n = items.is_array() ? int(items.size()) : 0;
    records_.resize(size_t(n));
    // The vector already has its full size and each index fills its own slot, so the ranges need
    // no lock.
    ParallelRanges::run(size_t(n), 4096, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            records_[i] = read_record(items[i]);
    });
    // The keys are views into the records' own strings, which outlive this local map.
    std::unordered_map<std::string_view, int> index;
    index.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (records_[size_t(i)].has_id)
            index[view(records_[size_t(i)].id)] = i; // a repeated identifier keeps the later record
    children_.assign(size_t(n), {});
    for (int i = 0; i < n; ++i) {
        const Record& r = records_[size_t(i)];
        if (r.root || !r.object || !r.has_id)
            continue;
        // only the indexed record of an identifier takes part in the tree
        const auto self = index.find(view(r.id));
        if (self == index.end() || self->second != i)
            continue;
        // A record whose parent isn't found gets no place under any other record, and as it is no
        // root either, it doesn't appear in the tree.
        if (const auto parent = index.find(view(r.parent)); parent != index.end())
            children_[size_t(parent->second)].push_back(i);
    }
    // kind, then title, compared as UTF-8 bytes, which orders by code point
    for (std::vector<int>& kids : children_)
        std::stable_sort(kids.begin(), kids.end(), [this](int a, int b) {
            const Record& ra = records_[size_t(a)];
            const Record& rb = records_[size_t(b)];
            if (view(ra.kind) != view(rb.kind))
                return view(ra.kind) < view(rb.kind);
            return view(ra.title) < view(rb.title);
        });
    // As soon as one root is a module, the roots of other kinds are left out together with their
    // subtrees; without a module every root is shown.
    std::vector<int> roots, module_roots;
    for (int i = 0; i < n; ++i) {
        if (!records_[size_t(i)].root)
            continue;
        roots.push_back(i);
        if (is_module_kind(view(records_[size_t(i)].kind)))
            module_roots.push_back(i);
    }
    std::unordered_map<std::string, size_t> place;
    for (int r : module_roots.empty() ? roots : module_roots) {
        std::string key = "Module: " + std::string(view(records_[size_t(r)].title, "Unknown"));
        // The position is taken before the entry is appended. With roots titled A, B, A the keys
        // are "Module: A" and "Module: B", and the first one ends up showing the third record.
        const auto [it, added] = place.emplace(key, tops_.size());
        if (added)
            tops_.emplace_back(std::move(key), r);
        else
            tops_[it->second].second = r;
    }
}

std::vector<std::string> AIDocumentTree::members() const {
    // Each thread fills the texts of its own range, and joining them in index order gives the same
    // document however the work was split.
    std::vector<std::string> texts(tops_.size());
    // a record stands in one subtree only, so the subtrees are written side by side
    std::vector<char> visited(records_.size(), 0);
    // The scratch buffer is local to a range because the recursion overwrites it for each item.
    ParallelRanges::run(tops_.size(), 16, [&](size_t from, size_t to) {
        std::string scratch;
        for (size_t t = from; t < to; ++t) {
            std::string& out = texts[t];
            if (t > 0)
                out += ",\n";
            indent(out, 4);
            JsonStringWriter::append(out, tops_[t].first, false);
            out += ": ";
            _write_item(out, tops_[t].second, 4, visited, scratch);
        }
    });
    return texts;
}

// "a\nb" becomes "1|a\n2|b", and "a\n" becomes "1|a\n2|", since the text after the last break
// counts as a line even when empty. The old content of `out` is discarded.
void AIDocumentTree::numbered_code(const std::string& code, std::string& out) {
    out.clear();
    if (code.empty()) {
        out = "0|(No code)";
        return;
    }
    out.reserve(code.size() + code.size() / 8 + 8);
    int number = 1;
    out += "1|";
    size_t start = 0;
    for (size_t end; (end = code.find('\n', start)) != std::string::npos; start = end + 1) {
        out.append(code, start, end + 1 - start);
        out += std::to_string(++number);
        out += '|';
    }
    out.append(code, start, std::string::npos);
}

// One item at `indent` blanks, as the serializer writes the object its fields make:
// type, code, title, path, modifiers, docstring, tags, author, revision, children.
void AIDocumentTree::_write_item(std::string& out, int index, int indent_of, std::vector<char>& visited,
                                 std::string& scratch) const {
    const Record& r = records_[size_t(index)];
    visited[size_t(index)] = 1; // a record whose parents form a cycle is written once
    const int inner = indent_of + 2;
    out += "{\n";
    indent(out, inner);
    out += "\"type\": ";
    JsonStringWriter::append(out, view(r.kind, "Unknown"), false);
    next_key(out, inner, "code");
    // The numbered text is appended before any child is written, so children can reuse the same
    // buffer.
    numbered_code(r.code ? *r.code : std::string(), scratch);
    JsonStringWriter::append(out, scratch, false);
    const auto text = [&](const char* key, std::string_view value) {
        if (value.empty())
            return;
        next_key(out, inner, key);
        JsonStringWriter::append(out, value, false);
    };
    text("title", view(r.title));
    text("path", view(r.path));
    // Text made of commas or blanks alone yields an empty list, and then the key is left out as
    // well.
    if (r.modifier && !r.modifier->empty())
        if (const QStringList modifiers = modifiers_of(*r.modifier); !modifiers.isEmpty()) {
            next_key(out, inner, "modifiers");
            out += "[\n";
            for (qsizetype m = 0; m < modifiers.size(); ++m) {
                if (m > 0)
                    out += ",\n";
                indent(out, inner + 2);
                JsonStringWriter::append(out, modifiers[m].toStdString(), false);
            }
            out += '\n';
            indent(out, inner);
            out += ']';
        }
    // An empty docstring counts as missing, so the comment takes its place under the same key.
    text("docstring", view(r.docstring).empty() ? view(r.comment) : view(r.docstring));
    text("tags", view(r.tag));
    text("author", view(r.author));
    text("revision", view(r.revision));
    // The "children" key is written before it is known whether a child follows. If none does, the
    // text is cut back to this length, which also removes the comma before the key.
    const size_t before_children = out.size();
    next_key(out, inner, "children");
    out += "[\n";
    bool any = false;
    for (int k : children_[size_t(index)]) {
        if (visited[size_t(k)])
            continue;
        if (any)
            out += ",\n";
        any = true;
        indent(out, inner + 2);
        // The depth grows by four blanks a level: an item at 4 has its fields at 6 and its
        // children at 8.
        _write_item(out, k, inner + 2, visited, scratch);
    }
    if (any) {
        out += '\n';
        indent(out, inner);
        out += ']';
    } else {
        out.resize(before_children);
    }
    out += '\n';
    indent(out, indent_of);
    out += '}';
}
