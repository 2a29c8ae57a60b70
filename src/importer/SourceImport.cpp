#include "importer/SourceImport.h"

#include "canvas/ColorMap.h"
#include "canvas/ItemKinds.h"
#include "codegen/SourceEncoding.h"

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
#include <random>

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr int ROW_HEIGHT = 42; // the item box, as the canvas draws it
constexpr int SPACING = 5;
constexpr int INDENT = 25;
constexpr int ROW_WIDTH = 200;
constexpr qreal COLUMN_HEIGHT = 3000; // modules stack in columns about this tall
constexpr qreal COLUMN_GAP = 60;
// A source file larger than this is no module anyone designs on a canvas.
constexpr qint64 MAX_SOURCE_BYTES = 8 * 1024 * 1024;

std::string utf8(const QString& s) {
    return s.toStdString();
}

QString text_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

int int_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
}

qreal block_height(const CodeNode& node) {
    qreal h = ROW_HEIGHT;
    for (const CodeNode& c : node.children)
        h += SPACING + block_height(c);
    return h;
}

// Children sit INDENT right of their parent, each below the previous sibling's block.
void lay_out_children(CodeNode& node) {
    qreal y = ROW_HEIGHT + SPACING;
    for (CodeNode& c : node.children) {
        c.record["x"] = double(INDENT);
        c.record["y"] = double(y);
        lay_out_children(c);
        y += block_height(c) + SPACING;
    }
}

qreal snapped(qreal v, int grid) {
    return grid > 0 ? std::ceil(v / grid) * grid : v;
}

void add_problems(std::vector<SourceImport::Problem>* out, const QString& file, const nlohmann::json& list) {
    if (!list.is_array())
        return;
    for (const auto& p : list)
        if (p.is_object())
            out->push_back({file, int_of(p, "line"), text_of(p, "text")});
}

// A design's modules merge into one folder: a module of a subpackage would lose its place.
void report_subfolders(const QDir& root, const QStringList& files,
                       std::vector<SourceImport::Problem>* problems) {
    for (const QString& file : files) {
        const QString folder = QFileInfo(root.relativeFilePath(file)).path();
        if (folder != QLatin1String("."))
            problems->push_back({file, 0,
                                 QStringLiteral("in the subfolder \"%1\": the merge writes every module into "
                                                "one folder, so this module would not be found where it was")
                                     .arg(folder)});
    }
}

} // namespace

QString SourceImport::Problem::display() const {
    return line > 0 ? QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(text)
                    : QStringLiteral("%1: %2").arg(file, text);
}

std::vector<SourceImport::Source> SourceImport::collect(const QStringList& paths,
                                                        std::vector<Problem>* problems) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(info.absoluteFilePath(), {QStringLiteral("*.py")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            found.sort(); // the same design from the same folder, whatever the file system's order
            files << found;
            report_subfolders(QDir(info.absoluteFilePath()), found, problems);
        } else if (info.isFile()) {
            files << info.absoluteFilePath();
        } else {
            problems->push_back({path, 0, QStringLiteral("no such file or folder")});
        }
    }
    std::vector<Source> sources;
    QSet<QString> titles;
    for (const QString& file : files) {
        const QString title = QFileInfo(file).completeBaseName();
        if (titles.contains(title)) {
            problems->push_back(
                {file, 0, QStringLiteral("a module titled \"%1\" is imported already").arg(title)});
            continue;
        }
        QFile f(file);
        if (f.size() > MAX_SOURCE_BYTES) {
            problems->push_back({file, 0, QStringLiteral("the file is too large to import")});
            continue;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            problems->push_back({file, 0, f.errorString()});
            continue;
        }
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xef\xbb\xbf"))
            bytes.remove(0, 3); // Python reads a file with a byte order mark as UTF-8 alike
        QString why; // Python reads a file by its coding declaration
        const QString text = SourceEncoding::decode(bytes, &why);
        if (!why.isEmpty()) {
            problems->push_back({file, 0, why});
            continue;
        }
        titles.insert(title);
        sources.push_back({title, file, text});
    }
    return sources;
}

nlohmann::json SourceImport::request(const std::vector<Source>& sources, bool with_ids) {
    nlohmann::json modules = nlohmann::json::array();
    for (const Source& s : sources)
        modules.push_back({{"name", utf8(s.title)}, {"code", utf8(s.text)}});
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
        std::snprintf(text, sizeof text, "%06x", unsigned(draw() & 0xffffffu));
        id = QString::fromLatin1(text, 6);
    } while (taken_ids.contains(id));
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
    if (list == result.end() || !list->is_array() || list->size() != sources.size()) {
        for (const Source& source : sources)
            problems.push_back(
                {source.path, 0, QStringLiteral("the Python helper gave no reading of the file")});
        return;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        const nlohmann::json& reading = (*list)[i];
        if (taken_titles_.contains(source.title)) {
            problems.push_back(
                {source.path, 0,
                 QStringLiteral("the design holds a module titled \"%1\" already; not imported")
                     .arg(source.title)});
            continue;
        }
        if (!reading.is_object() || reading.contains("error")) {
            problems.push_back(
                {source.path, 0,
                 QStringLiteral("not imported: %1")
                     .arg(reading.is_object() ? text_of(reading, "error") : QStringLiteral("no reading"))});
            continue;
        }
        add_problems(&problems, source.path, reading.value("problems", nlohmann::json()));
        modules.push_back(_module(source, reading));
    }
}

void SourceImport::finish() {
    _place();
}

CodeNode SourceImport::item_tree(const nlohmann::json& reading, const QString& kind, const CodeNode& parent,
                                 QSet<QString>& taken_ids) {
    CodeNode node;
    const std::string id = fresh_id(taken_ids);
    const std::string parent_path = string_of(parent.record, "path");
    node.record = make_record(kind, string_of(reading, "title"), id, string_of(parent.record, "item_id"),
                              parent_path == "/" ? "/" + id : parent_path + "/" + id,
                              string_of(parent.record, "module_id"), string_of(reading, "docstring"),
                              string_of(reading, "code"), int_of(reading, "line"));
    const auto children = reading.find("children");
    if (children != reading.end() && children->is_array()) {
        node.children.reserve(children->size());
        for (const auto& c : *children) {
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
    module.record = make_record(kind, utf8(source.title), id, nullptr, "/", id,
                                string_of(reading, "docstring"), string_of(reading, "code"), 1);
    for (const char* group : {"functions", "classes"}) {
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
        nlohmann::json named = *entry;
        named["title"] = "Module Entry Point";
        module.children.push_back(item_tree(named, QStringLiteral("Entry Point"), module, taken_ids_));
    }
    return module;
}

void SourceImport::_place() {
    const int grid = placement_.grid;
    const qreal column_width = snapped(qreal(ROW_WIDTH) + 2 * INDENT + COLUMN_GAP, grid);
    qreal x = snapped(placement_.left, grid);
    qreal y = snapped(placement_.top, grid);
    const qreal top = y;
    for (CodeNode& module : modules) {
        lay_out_children(module);
        const qreal height = block_height(module);
        if (y > top && y + height > top + COLUMN_HEIGHT) {
            x += column_width;
            y = top;
        }
        module.record["x"] = double(x);
        module.record["y"] = double(y);
        y = snapped(y + height + 2 * grid, grid);
    }
}

int SourceImport::item_count() const {
    int n = 0;
    std::function<void(const CodeNode&)> count = [&](const CodeNode& node) {
        ++n;
        for (const CodeNode& c : node.children)
            count(c);
    };
    for (const CodeNode& m : modules)
        count(m);
    return n;
}
