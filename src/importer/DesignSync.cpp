#include "importer/DesignSync.h"

#include "canvas/ItemKinds.h"
#include "codegen/CodeParser.h"
#include "codegen/ProjectPaths.h"
#include "codegen/PyLexer.h"
#include "codegen/SourceLayoutText.h"
#include "core/ParallelRanges.h"
#include "importer/SourceImport.h"

#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <iterator>

namespace {

// A missing key and a value that is no string both give an empty text, so callers need no checks
// of their own.
QString text_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Items of one kind group stand for each other: the file's reading of a kind is a guess.
int group_of(const QString& kind) {
    if (ItemKinds::is_class_like(kind))
        return 1;
    if (ItemKinds::member_kinds().contains(kind))
        return 2;
    if (ItemKinds::function_kinds().contains(kind))
        return 3;
    // All other kinds share group 0 and can therefore match each other by title.
    return kind == QLatin1String("Entry Point") ? 4 : 0;
}

// Whether the merge writes a child of `kind` under `parent` (a module, a class, a nested class).
bool written_under(const CodeNode& parent, const CodeNode& child) {
    if (child.suppressed())
        return false;
    const QString p = parent.item_type();
    const QString k = child.item_type();
    if (ItemKinds::is_root(p))
        return k == QLatin1String("Entry Point") || ItemKinds::function_kinds().contains(k) ||
               (ItemKinds::is_class_like(k) && k != QLatin1String("Nested Class"));
    if (ItemKinds::member_kinds().contains(k))
        return true;
    // class-like items under a class are its nested classes
    return ItemKinds::is_class_like(k) && k != QLatin1String("Class");
}

void trim_end(QString& line) {
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
}

QString trimmed_lines(const QString& code) {
    QStringList lines = code.split(QLatin1Char('\n'));
    // a string's own blanks are text the merge writes: only code lines lose theirs
    const std::vector<bool> in_string = PyLexer::string_lines(lines);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) // a line the next one starts in ends in a string
        if (!in_string[size_t(i + 1)])
            trim_end(lines[i]);
    if (!lines.isEmpty())
        trim_end(lines.back());
    while (!lines.isEmpty() && lines.front().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// The file a source-layout reading was made of, less the merge's identifier comments: the
// module's code and every item's text, one after the other.
void join_reading(const nlohmann::json& items, QStringList& pieces) {
    if (!items.is_array())
        return;
    for (const auto& item : items)
        if (item.is_object()) {
            pieces << text_of(item, "code");
            join_reading(item.value("children", nlohmann::json()), pieces);
        }
}

QString joined_reading(const nlohmann::json& file) {
    QStringList pieces;
    const QString code = text_of(file, "code");
    const auto items = file.value("items", nlohmann::json::array());
    if (!code.isEmpty() || items.empty())
        pieces << code;
    join_reading(items, pieces);
    return pieces.join(QString());
}

} // namespace

QString DesignSync::merged_form(const QString& code, const QString& item_type) {
    if (ItemKinds::is_root(item_type) || item_type == QLatin1String("Entry Point"))
        return trimmed_lines(code);
    const MainLine main_line = CodeParser::_find_main_line(code);
    if (!main_line.main_line)
        return trimmed_lines(code);
    QStringList out;
    for (const QString& d : main_line.decorators)
        out << d.trimmed();
    // inside the brackets of a signature the indentation of its lines means nothing, but
    // the blanks of a string that spans them are its text
    const QStringList signature = main_line.main_line->split(QLatin1Char('\n'));
    const std::vector<bool> in_string = PyLexer::string_lines(signature);
    for (qsizetype i = 0; i < signature.size(); ++i) {
        qsizetype from = 0;
        while (!in_string[size_t(i)] && from < signature[i].size() && signature[i][from].isSpace())
            ++from;
        out << signature[i].mid(from); // the line ends are trimmed below
    }
    out << CodeParser::extract_body(code);
    return trimmed_lines(out.join(QLatin1Char('\n')));
}

QString DesignSync::Change::summary() const {
    const char* what = kind == Kind::Changed ? "changed" : kind == Kind::Added ? "added" : "removed";
    return QStringLiteral("%1 %2 %3 in %4").arg(QLatin1String(what), item_type, title, module);
}

QString DesignSync::Change::diff() const {
    // Splitting an empty text would give one empty line and show up as a false "+" or "-"; an
    // added or removed item must have no lines on its missing side.
    const QStringList a = old_code.isEmpty() ? QStringList() : old_code.split(QLatin1Char('\n'));
    const QStringList b = new_code.isEmpty() ? QStringList() : new_code.split(QLatin1Char('\n'));
    // longest common subsequence; item texts are short
    const qsizetype n = a.size(), m = b.size();
    // lcs[i][j] is the length of the longest common subsequence of a from i on and b from j on. It
    // is filled from the end, and the extra row and column of zeros stand for a finished side.
    std::vector<std::vector<int>> lcs(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    QStringList out;
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            out << QStringLiteral(" ") + a[i++];
            ++j;
        } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
            out << QStringLiteral("+") + b[j++];
        } else {
            out << QStringLiteral("-") + a[i++];
        }
    }
    return out.join(QLatin1Char('\n'));
}

DesignSync::DesignSync(const std::vector<const CodeNode*>& modules, const QStringList& titles,
                       const nlohmann::json& result, QSet<QString> taken_ids)
    : taken_ids_(std::move(taken_ids)) {
    const auto list = result.is_object() ? result.find("modules") : result.end();
    if (list == result.end() || !list->is_array() || list->size() != size_t(titles.size())) {
        problems << QStringLiteral("the Python helper gave no reading of the files");
        return;
    }
    // each title names the first module of its key
    QHash<QString, const CodeNode*> by_key;
    by_key.reserve(qsizetype(modules.size()));
    for (const CodeNode* m : modules)
        if (m && ItemKinds::is_root(m->item_type()))
            if (const QString key = ProjectPaths::module_key(m->package_path(), m->title()); !by_key.contains(key))
                by_key.insert(key, m);
    const auto compare = [&](DesignSync& into, size_t i) {
        const nlohmann::json& file = (*list)[i];
        if (!file.is_object() || file.contains("error")) {
            into.problems << QStringLiteral("%1.py does not compile, so it was not compared: %2")
                                 .arg(titles[qsizetype(i)],
                                      file.is_object() ? text_of(file, "error") : QStringLiteral("no reading"));
            return;
        }
        if (const CodeNode* m = by_key.value(titles[qsizetype(i)]))
            into._compare_module(*m, file);
    };
    const size_t count = size_t(titles.size());
    // The modules are compared side by side. New identifiers are drawn one after the
    // other, so when a file adds items the comparison is made again in order.
    std::vector<std::vector<Change>> found(count);
    std::vector<QStringList> said(count);
    std::atomic<bool> adds{false};
    ParallelRanges::run(count, 32, [&](size_t from, size_t to) {
        DesignSync part;
        part.taken_ids_ = taken_ids_;
        for (size_t i = from; i < to && !adds; ++i) {
            compare(part, i);
            for (const Change& c : part.changes)
                if (c.kind == Change::Kind::Added)
                    adds = true;
            found[i] = std::move(part.changes);
            said[i] = std::move(part.problems);
            part.changes.clear();
            part.problems.clear();
        }
    });
    if (!adds) {
        for (size_t i = 0; i < count; ++i) {
            problems << said[i];
            std::move(found[i].begin(), found[i].end(), std::back_inserter(changes));
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
        compare(*this, i);
}

bool DesignSync::_same(const CodeNode& design, const QString& file_code) const {
    const QString kind = design.item_type();
    return exact_ ? SourceLayoutText::same_text(design.code(), file_code)
                  : merged_form(design.code(), kind) == merged_form(file_code, kind);
}

void DesignSync::_code(const CodeNode& design, const QString& file_code, const QString& module,
                       const QString& shown_title) {
    const QString kind = design.item_type();
    if (_same(design, file_code))
        return;
    Change c;
    c.kind = Change::Kind::Changed;
    c.module = module;
    c.item_id = design.item_id();
    c.item_type = kind;
    c.title = shown_title;
    c.old_code = design.code();
    c.new_code = file_code;
    changes.push_back(std::move(c));
}

void DesignSync::_compare_module(const CodeNode& design, const nlohmann::json& file) {
    // a package's module is named by its path: its file, and the merge's record of it
    const QString module = ProjectPaths::module_key(design.package_path(), design.title());
    // a module written back as it was read is read back alike: text for text, in its order
    exact_ = design.source_layout() && text_of(file, "layout") == QLatin1String("source");
    if (!exact_)
        _code(design, text_of(file, "code"), module, module);
    if (exact_) {
        // the file is what the merge writes: nothing changed, whichever item a blank line is read to
        QString written;
        SourceLayoutText::item_lines(design, false, &written);
        if (written == joined_reading(file))
            return;
        _code(design, text_of(file, "code"), module, module);
        _compare(design, {{"children", file.value("items", nlohmann::json::array())}}, module, QString());
        return;
    }
    // built in place: a reading is copied once, not again for every level it is handed down
    nlohmann::json as_item = nlohmann::json::object();
    nlohmann::json& children = as_item["children"] = nlohmann::json::array();
    for (const char* group : {"functions", "classes"})
        if (file.contains(group) && file[group].is_array())
            for (const auto& item : file[group])
                children.push_back(item);
    if (file.contains("entry") && file["entry"].is_object()) {
        nlohmann::json entry = file["entry"];
        entry["kind"] = "Entry Point";
        entry["title"] = "Module Entry Point";
        children.push_back(std::move(entry));
    }
    _compare(design, as_item, module, QString());
}

void DesignSync::_compare(const CodeNode& design, const nlohmann::json& file, const QString& module,
                          const QString& parent_title) {
    std::vector<bool> matched(design.children.size(), false);
    static const nlohmann::json no_children = nlohmann::json::array();
    const auto listed = file.find("children"); // a reference: value() would copy the subtree
    const nlohmann::json& children = listed != file.end() ? *listed : no_children;
    const auto entry = [](const QString& kind) { return kind == QLatin1String("Entry Point"); };
    // pass 0: by identifier; 1: by title, an entry point by its text; 2: an entry point by order
    const auto find = [&](const nlohmann::json& item, int pass) -> int {
        const QString id = text_of(item, "item_id");
        const QString kind = text_of(item, "kind");
        const QString title = text_of(item, "title");
        for (size_t i = 0; i < design.children.size(); ++i) {
            const CodeNode& c = design.children[i];
            if (matched[i] || !(exact_ ? !c.suppressed() : written_under(design, c)))
                continue;
            // an identifier that a hand edit left above another kind of definition names none
            if (group_of(c.item_type()) != group_of(kind))
                continue;
            const bool found = pass == 0   ? !id.isEmpty() && c.item_id() == id
                               : pass == 1 ? (entry(kind) ? _same(c, text_of(item, "code")) : c.title() == title)
                                           : entry(kind);
            if (found)
                return int(i);
        }
        return -1;
    };
    std::vector<int> match(children.size(), -1);
    for (int pass = 0; pass < 3; ++pass)
        for (size_t f = 0; f < children.size(); ++f)
            if (match[f] < 0 && children[f].is_object() && (match[f] = find(children[f], pass)) >= 0)
                matched[size_t(match[f])] = true;
    int anchor = -1; // the design child the next added item follows
    // the changes are applied in order: every item added before stands in the list already
    int added = 0;
    for (size_t f = 0; f < children.size(); ++f) {
        const auto& item = children[f];
        if (!item.is_object())
            continue;
        const QString title = text_of(item, "title");
        const QString shown = parent_title.isEmpty() ? title : parent_title + "." + title;
        const int index = match[f];
        if (index >= 0) {
            anchor = index;
            const CodeNode& d = design.children[size_t(index)];
            _code(d, text_of(item, "code"), module, shown);
            if (ItemKinds::is_class_like(d.item_type()) || (exact_ && item.contains("children")))
                _compare(d, item, module, shown);
            continue;
        }
        QString kind = text_of(item, "kind");
        if (!ItemKinds::is_known(kind))
            continue;
        Change c;
        c.kind = Change::Kind::Added;
        c.module = module;
        c.parent_id = design.item_id();
        c.position = anchor + 1 + added++;
        c.item_type = kind;
        c.title = shown;
        c.new_code = text_of(item, "code");
        c.added = SourceImport::item_tree(item, kind, design, taken_ids_);
        changes.push_back(std::move(c));
    }
    for (size_t i = 0; i < design.children.size(); ++i) {
        const CodeNode& c = design.children[i];
        if (matched[i] || !(exact_ ? !c.suppressed() : written_under(design, c)))
            continue;
        if (c.item_type() == QLatin1String("Entry Point") && c.code().isEmpty())
            continue; // the merge writes no empty entry point
        Change r;
        r.kind = Change::Kind::Removed;
        r.module = module;
        r.item_id = c.item_id();
        r.item_type = c.item_type();
        r.title = parent_title.isEmpty() ? c.title() : parent_title + "." + c.title();
        r.old_code = c.code();
        changes.push_back(std::move(r));
    }
}
