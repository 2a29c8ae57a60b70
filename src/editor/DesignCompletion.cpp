#include "editor/DesignCompletion.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/SceneCodegen.h"
#include "codegen/CodeNode.h"
#include "codegen/ModuleText.h"
#include "codegen/ProjectPaths.h"
#include "core/AppPaths.h"
#include "core/AtomicFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {
// Stands for the cursor while the merge writes the module; no design holds it.
const QString cursor_marker = QStringLiteral("__quorvin_cursor__");

CodeNode* find_node(CodeNode& node, const QString& item_id) {
    if (node.item_id() == item_id)
        return &node;
    for (CodeNode& child : node.children)
        if (CodeNode* found = find_node(child, item_id))
            return found;
    return nullptr;
}

int leading_blanks(const QString& line) {
    int n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return n;
}

int code_points(const QString& line, int index) {
    return int(line.left(index).toUcs4().size());
}

bool is_module(const BaseItem* item) {
    return item && (item->item_type == QLatin1String("Module") || item->item_type == QLatin1String("Test Module"));
}

QString design_folder(const DesignScene& scene) {
    // a design without a file is this process's own: another instance's must not be found
    const QByteArray key = scene.oop_file_path.isEmpty()
                               ? "unsaved-" + QByteArray::number(QCoreApplication::applicationPid())
                               : scene.oop_file_path.toUtf8();
    const QString name = "completion-" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12);
    return QDir(AppPaths::private_temp_folder()).filePath(name);
}

// Where each code line of the item stands in the written text.
QHash<int, std::pair<int, int>> code_lines_of(const ModuleText& written, const QStringList& file,
                                              const QStringList& code, const QString& item_id) {
    QHash<int, std::pair<int, int>> out;
    const ModuleLayout& layout = written.layout();
    for (int l = 1; l <= layout.line_count() && l <= file.size(); ++l) {
        const ModuleLayout::Origin origin = layout.origin(l);
        if (origin.item_id != item_id || origin.code_line < 1 || origin.code_line > code.size())
            continue;
        const QString& f = file[l - 1];
        const QString& t = code[origin.code_line - 1];
        if (t.trimmed().isEmpty() || f.trimmed() != t.trimmed())
            continue; // a line the merge wrote for the item (its documentation block)
        out.insert(l, {origin.code_line, leading_blanks(f) - leading_blanks(t)});
    }
    return out;
}
} // namespace

std::function<DesignScene*()>& DesignCompletion::design() {
    static std::function<DesignScene*()> source;
    return source;
}

std::optional<DesignCompletion::Placed> DesignCompletion::place(const QString& item_id, const QString& code,
                                                                int line, int column) {
    DesignScene* scene = design() ? design()() : nullptr;
    BaseItem* item = scene ? scene->item_by_id(item_id) : nullptr;
    BaseItem* module = item ? scene->item_by_id(item->module_id) : nullptr;
    if (!is_module(module))
        return std::nullopt;
    CodeNode tree = SceneCodegen::snapshot(module);
    CodeNode* node = find_node(tree, item_id);
    if (!node)
        return std::nullopt;
    const QStringList code_rows = code.split(u'\n');
    const bool cursor = line > 0;
    line = std::clamp(line, 1, int(code_rows.size()));
    column = std::clamp(column, 0, int(code_rows[line - 1].size()));

    Placed placed;
    const QString folder = design_folder(*scene);
    placed.path = ProjectPaths::module_file(folder, module->package_path, module->title, nullptr);
    QStringList marked = code_rows;
    if (cursor)
        marked[line - 1].insert(column, cursor_marker);
    node->record["code"] = marked.join(u'\n').toStdString();
    const ModuleText written(tree, true);
    if (!written.refused() && written.text().count(cursor_marker) == (cursor ? 1 : 0)) {
        QStringList file = written.text().split(u'\n');
        for (int l = 0; l < file.size(); ++l) {
            const int at = int(file[l].indexOf(cursor_marker));
            if (at < 0)
                continue;
            file[l].remove(at, cursor_marker.size());
            placed.line = l + 1;
            placed.column = code_points(file[l], at);
            break;
        }
        placed.text = file.join(u'\n');
        placed.code_lines = code_lines_of(written, file, code_rows, item_id);
        return placed;
    }
    // Not mergeable yet (a signature half typed): the module as it stands, the text after it.
    node->record["code"] = item->code.toStdString();
    const ModuleText standing(tree, true);
    if (standing.refused())
        return std::nullopt;
    const int before = int(standing.text().count(u'\n')) + 1;
    placed.text = standing.text() + "\n\n" + code;
    placed.line = before + 1 + line;
    placed.column = code_points(code_rows[line - 1], column);
    for (int i = 1; i <= code_rows.size(); ++i)
        placed.code_lines.insert(before + 1 + i, {i, 0});
    return placed;
}

QString DesignCompletion::write_design_folder() {
    DesignScene* scene = design() ? design()() : nullptr;
    if (!scene)
        return QString();
    const QString folder = design_folder(*scene);
    if (!QDir().mkpath(folder) || !AtomicFile::own_folder_problem(folder).isEmpty())
        return QString();
    const QDir top(folder);
    QSet<QString> written; // paths below the folder
    for (BaseItem* root : scene->root_items()) {
        if (!is_module(root))
            continue;
        // a module of a package stands in its folder, where its imports find it
        const QString package = ProjectPaths::package_folder(folder, root->package_path);
        if (package.isEmpty() || !QDir().mkpath(package))
            continue;
        const QString path = ProjectPaths::module_file(package, root->title);
        if (path.isEmpty() || written.contains(top.relativeFilePath(path)))
            continue;
        const ModuleText text(SceneCodegen::snapshot(root), true);
        if (text.refused() || !text.has_code())
            continue;
        if (AtomicFile::write_own(path, text.text().toUtf8()).isEmpty())
            written.insert(top.relativeFilePath(path));
    }
    // modules renamed or deleted since the last time must not be found any more
    for (QDirIterator it(folder, {"*.py"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (!written.contains(top.relativeFilePath(path)))
            QFile::remove(path);
    }
    return folder;
}
