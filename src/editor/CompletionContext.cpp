#include "editor/CompletionContext.h"

#include "codegen/ProjectPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
// Lines of a text, the piece after its last line feed counting as one.
int line_count(const QString& text) {
    return int(text.count(u'\n')) + 1;
}

// Merged files are the program's own output; anything far larger is not one.
constexpr qint64 max_merged_file_size = 16 * 1024 * 1024;

CompletionContext appended(const QString& before, const QString& code, int editor_line, int column) {
    return {before + "\n\n" + code, editor_line + line_count(before) + 1, column};
}

// The snippet indented like the line at `item_line` and put before it, so the engine
// sees it inside its class, with the module's imports and names around it.
CompletionContext placed(const QString& file, const QString& code, int editor_line, int column,
                         int item_line) {
    QStringList lines = file.split(u'\n');
    const QString& at = lines[item_line - 1];
    int indent = 0;
    while (indent < at.size() && (at[indent] == u' ' || at[indent] == u'\t'))
        ++indent;
    const QString prefix = at.left(indent);
    QStringList snippet = code.split(u'\n');
    for (QString& l : snippet)
        l.prepend(prefix);
    for (int i = int(snippet.size()) - 1; i >= 0; --i)
        lines.insert(item_line - 1, snippet[i]);
    return {lines.join(u'\n'), item_line + editor_line - 1, column + indent};
}
} // namespace

QString CompletionContext::merged_file_text(const QString& module_name, const QString& oop_file_path) {
    if (module_name.isEmpty() || oop_file_path.isEmpty())
        return QString();
    const QString folder = ProjectPaths::source_folder_for(oop_file_path);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    const QString path = ProjectPaths::module_file(folder, module_name.section(u'/', 0, -2),
                                                   module_name.section(u'/', -1), nullptr);
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || file.size() > max_merged_file_size ||
        !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

CompletionContext CompletionContext::build(const QString& code, int editor_line, int column, int item_line,
                                           const QString& module_code, const QString& module_name,
                                           const QString& oop_file_path) {
    const QString file = merged_file_text(module_name, oop_file_path);
    if (!file.isEmpty()) {
        if (item_line > 1 && item_line <= line_count(file))
            return placed(file, code, editor_line, column, item_line);
        return appended(file, code, editor_line, column);
    }
    if (!module_code.isEmpty())
        return appended(module_code, code, editor_line, column);
    return {code, editor_line, column};
}
