#include "importer/SourceImport.h"

#include "canvas/ColorMap.h"
#include "canvas/ItemKinds.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <functional>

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
        const QByteArray bytes = f.readAll();
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes) {
            problems->push_back({file, 0, QStringLiteral("the file is not UTF-8 text")});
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

ordered_json SourceImport::new_record(const QString& kind, const QString& title, QSet<QString>& taken_ids) {
    static quint64 counter = 0;
    QString id;
    do {
        const QByteArray seed = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ':' +
                                QByteArray::number(++counter) + ':' +
                                QByteArray::number(QRandomGenerator::global()->generate64());
        id = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(6));
    } while (taken_ids.contains(id));
    taken_ids.insert(id);
    static const QString stamp_format = QStringLiteral("dddd | dd MMMM yyyy | HH:mm:ss");
    ordered_json r = ordered_json::object();
    r["item_id"] = utf8(id);
    r["created_at"] = utf8(QLocale::c().toString(QDateTime::currentDateTime(), stamp_format));
    r["author"] = "Unknown";
    r["item_lock"] = false;
    r["item_type"] = utf8(kind);
    r["title"] = utf8(title);
    r["revision"] = "1.0";
    r["item_tag"] = "";
    r["docstring"] = "";
    r["code"] = "";
    r["todo_list"] = ordered_json::array();
    r["parent_id"] = nullptr;
    r["path"] = "/";
    r["item_suppress"] = false;
    r["item_modifire"] = "";
    r["line"] = 0;
    r["module_id"] = utf8(id);
    r["g_flag"] = false;
    r["r_flag"] = false;
    r["is_folded"] = false;
    r["x"] = 0.0;
    r["y"] = 0.0;
    r["color"] = utf8(ColorMap::shared()->entry(kind).bg.name());
    r["comment"] = "";
    r["icon_text"] = utf8(ItemKinds::badge(kind));
    return r;
}

SourceImport::SourceImport(const std::vector<Source>& sources, const nlohmann::json& result,
                           const QSet<QString>& taken_titles, QSet<QString> taken_ids,
                           const Placement& placement)
    : taken_ids_(std::move(taken_ids)), placement_(placement) {
    const auto list = result.is_object() ? result.find("modules") : result.end();
    if (list == result.end() || !list->is_array() || list->size() != sources.size()) {
        problems.push_back({QString(), 0, QStringLiteral("the Python helper gave no reading of the files")});
        return;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& source = sources[i];
        const nlohmann::json& reading = (*list)[i];
        if (taken_titles.contains(source.title)) {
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
    _place();
}

CodeNode SourceImport::item_tree(const nlohmann::json& reading, const QString& kind, const CodeNode& parent,
                                 const QString& module_id, QSet<QString>& taken_ids) {
    CodeNode node;
    node.record = new_record(kind, text_of(reading, "title"), taken_ids);
    const QString parent_path = parent.text("path");
    const QString id = node.item_id();
    node.record["path"] = utf8(parent_path == QLatin1String("/") ? "/" + id : parent_path + "/" + id);
    node.record["parent_id"] = utf8(parent.item_id());
    node.record["module_id"] = utf8(module_id);
    node.record["code"] = utf8(text_of(reading, "code"));
    node.record["docstring"] = utf8(text_of(reading, "docstring"));
    node.record["line"] = int_of(reading, "line");
    const auto children = reading.find("children");
    if (children != reading.end() && children->is_array())
        for (const auto& c : *children) {
            const QString child_kind = text_of(c, "kind");
            if (ItemKinds::is_known(child_kind))
                node.children.push_back(item_tree(c, child_kind, node, module_id, taken_ids));
        }
    return node;
}

CodeNode SourceImport::_module(const Source& source, const nlohmann::json& reading) {
    const QString kind = source.title.startsWith(QLatin1String("test_")) ? QStringLiteral("Test Module")
                                                                         : QStringLiteral("Module");
    CodeNode module;
    module.record = new_record(kind, source.title, taken_ids_);
    module.record["code"] = utf8(text_of(reading, "code"));
    module.record["docstring"] = utf8(text_of(reading, "docstring"));
    module.record["line"] = 1;
    const QString module_id = module.item_id();
    for (const char* group : {"functions", "classes"}) {
        const auto list = reading.find(group);
        if (list == reading.end() || !list->is_array())
            continue;
        for (const auto& item : *list) {
            const QString item_kind = text_of(item, "kind");
            if (ItemKinds::is_known(item_kind))
                module.children.push_back(item_tree(item, item_kind, module, module_id, taken_ids_));
        }
    }
    const auto entry = reading.find("entry");
    if (entry != reading.end() && entry->is_object()) {
        nlohmann::json named = *entry;
        named["title"] = "Module Entry Point";
        module.children.push_back(
            item_tree(named, QStringLiteral("Entry Point"), module, module_id, taken_ids_));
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
