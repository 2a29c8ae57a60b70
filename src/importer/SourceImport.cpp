/*
 * Turns Python files into module trees for the design. Files are read into sources, either from
 * paths the user names or from the merged files of modules already in the design, and request
 * packs them for the Python helper. The helper's answer goes to add, which builds one tree per
 * accepted source, and finish then gives the modules their places. Sources and readings are paired
 * by index alone, so the answer has to keep the order of the request. A file that cannot be used
 * becomes an entry in a problem list and the others go on.
 */
#include "importer/SourceImport.h"

#include "canvas/ColorMap.h"
#include "canvas/ItemKinds.h"
#include "codegen/ModuleArrangement.h"
#include "codegen/ModuleImports.h"
#include "codegen/ProjectPaths.h"
#include "codegen/SourceEncoding.h"
#include "core/ParallelRanges.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int ROW_HEIGHT = 42; // the item box, as the canvas draws it
constexpr int SPACING = 5;
constexpr int INDENT = 25;
constexpr int ROW_WIDTH = 200;
constexpr qreal COLUMN_GAP = 60;
// A source file larger than this is no module anyone designs on a canvas.
constexpr qint64 MAX_SOURCE_BYTES = 8 * 1024 * 1024;

std::string utf8(const QString& s) {
    return s.toStdString();
}

// A missing key and a value of another type both read as an empty string. The same holds when `j`
// is no object, since find then gives the end, so callers can pass whatever the helper answered.
QString text_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Gives 0 for a missing key or a value that is no integer, which in a Problem stands for the whole
// file.
int int_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Height of the item with everything below it, in step with lay_out_children. An item with two
// childless children takes 42 + (5 + 42) + (5 + 42) = 136.
qreal block_height(const CodeNode& node) {
    qreal h = ROW_HEIGHT;
    for (const CodeNode& c : node.children)
        h += SPACING + block_height(c);
    return h;
}

// Siblings are stacked, so only the widest one counts, and each level adds its indent: one child
// gives 25 + 200 = 225, a child below that one 250.
qreal block_width(const CodeNode& node) {
    qreal w = ROW_WIDTH;
    for (const CodeNode& c : node.children)
        w = std::max(w, INDENT + block_width(c));
    return w;
}

// Children sit INDENT right of their parent, each below the previous sibling's block.
void lay_out_children(CodeNode& node) {
    // Positions are relative to the parent, so each level starts again at 42 + 5 = 47. After a
    // childless first child the second one sits at 47 + 42 + 5 = 94.
    qreal y = ROW_HEIGHT + SPACING;
    for (CodeNode& c : node.children) {
        c.record["x"] = double(INDENT);
        c.record["y"] = double(y);
        lay_out_children(c);
        y += block_height(c) + SPACING;
    }
}

// Anything but an array, such as the null that add passes when a reading has no "problems", leaves
// `out` as it is.
void add_problems(std::vector<SourceImport::Problem>* out, const QString& file, const nlohmann::json& list) {
    if (!list.is_array())
        return;
    for (const auto& p : list)
        if (p.is_object())
            out->push_back({file, int_of(p, "line"), text_of(p, "text")});
}

} // namespace

QString SourceImport::Source::key() const {
    return ProjectPaths::module_key(package, title);
}

QString SourceImport::Problem::display() const {
    return line > 0 ? QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(text)
                    : QStringLiteral("%1: %2").arg(file, text);
}

std::vector<SourceImport::Source> SourceImport::collect(const QStringList& paths,
                                                        std::vector<Problem>* problems) {
    std::vector<std::pair<QString, QString>> files; // path, package
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(info.absoluteFilePath(), {QStringLiteral("*.py")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            found.sort(); // the same design from the same folder, whatever the file system's order
            // a package keeps its name: its modules import each other by it
            const QDir root(info.absoluteFilePath());
            const bool package = QFileInfo(root.filePath(QStringLiteral("__init__.py"))).isFile();
            for (const QString& file : found) {
                // For a folder "app", the file "app/io/read.py" has the relative folder "io",
                // which becomes "app/io" when "app" is a package. A file directly in the folder
                // gives ".", which is cleared first so that the package is plain "app" and not
                // "app/.".
                QString folder = QFileInfo(root.relativeFilePath(file)).path();
                if (folder == QLatin1String("."))
                    folder.clear();
                if (package)
                    folder = folder.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + folder;
                files.emplace_back(file, folder);
            }
        } else if (info.isFile()) {
            // A file named directly gets no package, so two files of one name from different
            // folders have the same key, and the later one is reported as a repeat below.
            files.emplace_back(info.absoluteFilePath(), QString());
        } else {
            problems->push_back({path, 0, QStringLiteral("no such file or folder")});
        }
    }
    std::vector<Source> sources;
    QSet<QString> keys;
    for (const auto& [file, package] : files) {
        Source source;
        source.package = package;
        // The title is set before the file is read because the key is built from it, and a
        // repeated module can then be refused without reading it. Only the last suffix is dropped:
        // "a.b.py" gives "a.b".
        source.title = QFileInfo(file).completeBaseName();
        if (keys.contains(source.key())) {
            problems->push_back(
                {file, 0, QStringLiteral("a module titled \"%1\" is imported already").arg(source.key())});
            continue;
        }
        if (!read(file, &source, problems))
            continue;
        // The key is taken only once the file has been read, so an unreadable file does not shut
        // out a later one with the same key.
        keys.insert(source.key());
        sources.push_back(std::move(source));
    }
    return sources;
}

bool SourceImport::read(const QString& file, Source* source, std::vector<Problem>* problems) {
    QFile f(file);
    // The size is asked for before opening, so an oversized file is never loaded into memory. A
    // missing file has size 0 here and is reported by the failing open instead.
    if (f.size() > MAX_SOURCE_BYTES) {
        problems->push_back({file, 0, QStringLiteral("the file is too large to import")});
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        problems->push_back({file, 0, f.errorString()});
        return false;
    }
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3); // Python reads a file with a byte order mark as UTF-8 alike
    QString why; // Python reads a file by its coding declaration
    const QString text = SourceEncoding::decode(bytes, &why);
    // Failure shows in `why` alone: an empty text is a valid result, as for an empty file.
    if (!why.isEmpty()) {
        problems->push_back({file, 0, why});
        return false;
    }
    // The package and the layout flag are left as the caller set them, while the title is
    // overwritten with the file's name.
    source->title = QFileInfo(file).completeBaseName();
    source->path = file;
    source->text = text;
    return true;
}

QStringList SourceImport::replaced_files(const std::vector<Source>& sources, const QString& src_folder) {
    QStringList replaced;
    if (src_folder.isEmpty())
        return replaced;
    for (const Source& s : sources) {
        QString why;
        const QString target = ProjectPaths::module_file(src_folder, s.package, s.title, &why);
        if (target.isEmpty() || !QFileInfo(target).isFile())
            continue;
        QFile existing(target), source(s.path);
        // The raw bytes are compared, not the decoded text, so a change of encoding or line ends
        // counts as well. A file that cannot be opened on either side is listed too, as it cannot
        // be shown to be equal.
        if (!existing.open(QIODevice::ReadOnly) || !source.open(QIODevice::ReadOnly) ||
            existing.readAll() != source.readAll())
            replaced << target;
    }
    return replaced;
}

std::vector<SourceImport::Source> SourceImport::merged_files(const std::vector<const CodeNode*>& modules,
                                                             const QString& src_folder,
                                                             std::vector<Problem>* problems) {
    // the files are found and read side by side; sources and problems keep the design's order
    std::vector<std::optional<Source>> read_files(modules.size());
    // Each index has its own slot for the source and for its problems, so the ranges running side
    // by side write to separate elements and need no lock.
    std::vector<std::vector<Problem>> met(modules.size());
    ParallelRanges::run(modules.size(), 64, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const CodeNode* m = modules[i];
            // Null and suppressed modules are passed over, and so is a module without code, unless
            // it is in the source layout, where its own code may be empty while its items still
            // fill a file.
            if (!m || m->suppressed() || (m->code().isEmpty() && !m->source_layout()))
                continue;
            QString why;
            const QString path = ProjectPaths::module_file(src_folder, m->package_path(), m->title(), &why);
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            Source source;
            if (!read(path, &source, &met[i]))
                continue;
            // read has set the title from the file name; the design's own title and package
            // replace it so that the source keeps the key of its module.
            source.title = m->title();
            source.package = m->package_path();
            source.source_layout = m->source_layout();
            read_files[i] = std::move(source);
        }
    });
    std::vector<Source> sources;
    for (size_t i = 0; i < modules.size(); ++i) {
        // Problems are copied even when the slot holds no source, since a failed read leaves
        // nothing but its problem.
        problems->insert(problems->end(), met[i].begin(), met[i].end());
        if (read_files[i])
            sources.push_back(std::move(*read_files[i]));
    }
    return sources;
}

nlohmann::json SourceImport::request(const std::vector<Source>& sources, bool with_ids) {
    nlohmann::json modules = nlohmann::json::array();
    for (const Source& s : sources) {
        // One entry per source, in order and without skipping, because add finds the reading of a
        // source by its index.
        modules.push_back({{"name", utf8(s.title)}, {"code", utf8(s.text)}});
        if (s.source_layout)
            modules.back()["layout"] = "source";
    }
    return {{"modules", std::move(modules)}, {"with_ids", with_ids}};
}

namespace {

// What a record of `kind` shares with every other of its kind, looked up once per kind.
struct KindLook {
    std::string kind;
    std::string color;
    std::string badge;
};

const KindLook& look_of(const QString& kind) {
    // The looks hold only for the color map they were made from. Keeping a shared pointer to that
    // map also keeps its address from being reused by a new one, which the comparison below would
    // take for the old map.
    static std::shared_ptr<const ColorMap> colors;
    static QHash<QString, KindLook> looks;
    const std::shared_ptr<const ColorMap> now = ColorMap::shared();
    if (now != colors) {
        colors = now;
        looks.clear();
    }
    auto it = looks.find(kind);
    if (it == looks.end())
        it = looks.insert(kind, {utf8(kind), utf8(now->entry(kind).bg.name()), utf8(ItemKinds::badge(kind))});
    return *it;
}

// The time stamp of records made within one second is one text.
std::string time_stamp() {
    static qint64 second = -1;
    static std::string stamp;
    // the local time is costly to ask for; the clock is not
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        second = now;
        // The C locale gives English day and month names whatever the user's language, so stamps
        // read alike in every design.
        stamp = utf8(QLocale::c().toString(QDateTime::currentDateTime(),
                                           QStringLiteral("dddd | dd MMMM yyyy | HH:mm:ss")));
    }
    return stamp;
}

std::string fresh_id(QSet<QString>& taken_ids) {
    // six lowercase hex digits, as every identifier; a clash with the design draws again
    static std::mt19937 draw(quint32(QDateTime::currentMSecsSinceEpoch()) ^
                             QRandomGenerator::global()->generate());
    char text[8];
    QString id;
    do {
        // The mask keeps 24 bits and the format pads with zeros, so the text is six digits long
        // even for a small draw: 0x2a gives "00002a". With the closing zero it fits the buffer of
        // eight.
        std::snprintf(text, sizeof text, "%06x", unsigned(draw() & 0xffffffu));
        id = QString::fromLatin1(text, 6);
    } while (taken_ids.contains(id));
    // Taken at once, so that later draws with the same set avoid identifiers handed out in this
    // import as well as those of the design.
    taken_ids.insert(id);
    return std::string(text, 6);
}

// Either kind of JSON value: the answer's readings and the records (which must not be
// converted to the other kind for a look-up: that copies the whole record).
template <class Json> std::string string_of(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->template get<std::string>() : std::string();
}

// The record in the defined key order, appended without a lookup per key.
ordered_json make_record(const QString& kind, std::string title, const std::string& id,
                         ordered_json parent_id, std::string path, const std::string& module_id,
                         std::string docstring, std::string code, int line) {
    const KindLook& look = look_of(kind);
    ordered_json r = ordered_json::object();
    // The ordered object is a vector of pairs underneath, and its plain emplace_back does not look
    // for an existing key. A key added twice would therefore stand in the record twice, so each
    // one may appear only once below.
    auto& fields = static_cast<std::vector<std::pair<const std::string, ordered_json>>&>(
        r.get_ref<ordered_json::object_t&>());
    fields.reserve(25);
    auto add = [&fields](const char* key, ordered_json value) { fields.emplace_back(key, std::move(value)); };
    add("item_id", id);
    add("created_at", time_stamp());
    add("author", "Unknown");
    add("item_lock", false);
    add("item_type", look.kind);
    add("title", std::move(title));
    add("revision", "1.0");
    add("item_tag", "");
    add("docstring", std::move(docstring));
    add("code", std::move(code));
    add("todo_list", ordered_json::array());
    add("parent_id", std::move(parent_id));
    add("path", std::move(path));
    add("item_suppress", false);
    add("item_modifire", "");
    add("line", line);
    add("module_id", module_id);
    add("g_flag", false);
    add("r_flag", false);
    add("is_folded", false);
    // Only a start value: lay_out_children and _place set the position of imported items later. A
    // record from new_record, or a tree from item_tree used by itself, keeps 0 until its caller
    // places it.
    add("x", 0.0);
    add("y", 0.0);
    add("color", look.color);
    add("comment", "");
    add("icon_text", look.badge);
    return r;
}

} // namespace

ordered_json SourceImport::new_record(const QString& kind, const QString& title, QSet<QString>& taken_ids) {
    const std::string id = fresh_id(taken_ids);
    // The record stands as a root: it has no parent, its path is "/" and its module is itself. A
    // caller that puts it under another item has to set these fields anew.
    return make_record(kind, utf8(title), id, nullptr, "/", id, std::string(), std::string(), 0);
}

SourceImport::SourceImport(const std::vector<Source>& sources, const nlohmann::json& result,
                           const QSet<QString>& taken_titles, QSet<QString> taken_ids,
                           const Placement& placement)
    : SourceImport(taken_titles, std::move(taken_ids), placement) {
    add(sources, result);
    finish();
}

SourceImport::SourceImport(const QSet<QString>& taken_titles, QSet<QString> taken_ids,
                           const Placement& placement)
    : taken_titles_(taken_titles), taken_ids_(std::move(taken_ids)), placement_(placement) {}

void SourceImport::add(const std::vector<Source>& sources, const nlohmann::json& result) {
    taken_ids_.reserve(taken_ids_.size() + 64 * qsizetype(sources.size()));
    const auto list = result.is_object() ? result.find("modules") : result.end();
    // A count that differs refuses the whole batch, because pairing by index could then give a
    // source the reading of another file. The first test also covers an answer that is no object,
    // for which `list` was set to the end.
    if (list == result.end() || !list->is_array() || list->size() != sources.size()) {
        for (const Source& source : sources)
            problems.push_back(
                {source.path, 0, QStringLiteral("the Python helper gave no reading of the file")});
        return;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        const nlohmann::json& reading = (*list)[i];
        // The set stays as the constructor received it, so this catches clashes with the design
        // only; repeats among the sources are sorted out by collect.
        if (taken_titles_.contains(source.key())) {
            problems.push_back(
                {source.path, 0,
                 QStringLiteral("the design holds a module titled \"%1\" already; not imported")
                     .arg(source.key())});
            continue;
        }
        if (!reading.is_object() || reading.contains("error")) {
            problems.push_back(
                {source.path, 0,
                 QStringLiteral("not imported: %1")
                     .arg(reading.is_object() ? text_of(reading, "error") : QStringLiteral("no reading"))});
            continue;
        }
        // Problems inside a reading do not stop the import: they are reported and the module is
        // built all the same.
        add_problems(&problems, source.path, reading.value("problems", nlohmann::json()));
        modules.push_back(_module(source, reading));
    }
}

void SourceImport::finish() {
    // Places depend on the imports between the modules and on the size of every block, so this has
    // to wait for the last batch. A module added afterwards would stay at 0, 0.
    _place();
}

CodeNode SourceImport::item_tree(const nlohmann::json& reading, const QString& kind, const CodeNode& parent,
                                 QSet<QString>& taken_ids) {
    CodeNode node;
    const std::string id = fresh_id(taken_ids);
    const std::string parent_path = string_of(parent.record, "path");
    // The record is made before the children because they take their parent, path and module from
    // it. Below a module, whose path is "/", an item "00002a" gets "/00002a", and its child
    // "0000ff" gets "/00002a/0000ff".
    node.record = make_record(kind, string_of(reading, "title"), id, string_of(parent.record, "item_id"),
                              parent_path == "/" ? "/" + id : parent_path + "/" + id,
                              string_of(parent.record, "module_id"), string_of(reading, "docstring"),
                              string_of(reading, "code"), int_of(reading, "line"));
    const auto children = reading.find("children");
    if (children != reading.end() && children->is_array()) {
        node.children.reserve(children->size());
        for (const auto& c : *children) {
            // A child of a kind that ItemKinds does not know is left out together with everything
            // below it.
            const QString child_kind = text_of(c, "kind");
            if (ItemKinds::is_known(child_kind))
                node.children.push_back(item_tree(c, child_kind, node, taken_ids));
        }
    }
    return node;
}

CodeNode SourceImport::_module(const Source& source, const nlohmann::json& reading) {
    const QString kind = source.title.startsWith(QLatin1String("test_")) ? QStringLiteral("Test Module")
                                                                         : QStringLiteral("Module");
    CodeNode module;
    const std::string id = fresh_id(taken_ids_);
    // The module's identifier is its module_id as well, and item_tree hands that value down from
    // parent to child through the whole tree.
    module.record = make_record(kind, utf8(source.title), id, nullptr, "/", id,
                                string_of(reading, "docstring"), string_of(reading, "code"), 1);
    if (string_of(reading, "layout") == "source")
        module.record["layout"] = "source";
    if (!source.package.isEmpty())
        module.record["package_path"] = utf8(source.package);
    // the source layout: the items in the file's order; else functions, classes, entry point
    for (const char* group : {"items", "functions", "classes"}) {
        // A group the reading lacks is passed over, so one loop serves both layouts.
        const auto list = reading.find(group);
        if (list == reading.end() || !list->is_array())
            continue;
        for (const auto& item : *list) {
            const QString item_kind = text_of(item, "kind");
            if (ItemKinds::is_known(item_kind))
                module.children.push_back(item_tree(item, item_kind, module, taken_ids_));
        }
    }
    const auto entry = reading.find("entry");
    if (entry != reading.end() && entry->is_object()) {
        // The reading is constant and the title has to be the fixed one, so a copy is changed and
        // given to item_tree. The entry point is appended after the groups and so comes last in
        // the module.
        nlohmann::json named = *entry;
        named["title"] = "Module Entry Point";
        module.children.push_back(item_tree(named, QStringLiteral("Entry Point"), module, taken_ids_));
    }
    return module;
}

void SourceImport::_place() {
    // modules are laid out by their imports, as View › Arrange Modules does
    QStringList titles;
    // The titles are collected in a pass of their own, since a module may import one that comes
    // later in the list.
    for (const CodeNode& module : modules)
        titles.append(module.title());
    std::vector<ModuleArrangement::Module> blocks;
    for (CodeNode& module : modules) {
        // Modules are sized with the same spacing their children are placed by, so the block
        // handed to the arrangement covers the whole tree.
        lay_out_children(module);
        const QStringList imports =
            ModuleImports::imported_titles(ModuleImports::statements(module.code()), titles);
        blocks.push_back({module.title(), imports, QSizeF(block_width(module), block_height(module))});
    }
    ModuleArrangement::Options options;
    options.origin = QPointF(placement_.left, placement_.top);
    options.grid = placement_.grid;
    options.column_gap = COLUMN_GAP;
    const std::vector<QPointF> places = ModuleArrangement::arrange(blocks, options);
    // Blocks were pushed in module order without leaving one out, so index i means the same module
    // in both lists.
    for (size_t i = 0; i < modules.size(); ++i) {
        modules[i].record["x"] = double(places[i].x());
        modules[i].record["y"] = double(places[i].y());
    }
}

int SourceImport::item_count() const {
    int n = 0;
    // A std::function because the lambda calls itself by name. The modules count too: one with a
    // class of two methods makes 4.
    std::function<void(const CodeNode&)> count = [&](const CodeNode& node) {
        ++n;
        for (const CodeNode& c : node.children)
            count(c);
    };
    for (const CodeNode& m : modules)
        count(m);
    return n;
}
