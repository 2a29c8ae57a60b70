#pragma once

#include <QString>

// What the completion engine is given for a snippet: the snippet inside its module,
// and the cursor's place in that text (line from 1, column from 0, both in the text
// the engine reads). An item's snippet is only a fragment of its module, so it is
// placed where the item stands in its merged module file when the item's line there
// is known, else after the merged file, else after the module item's code.
struct CompletionContext {
    QString source;
    int line = 1;
    int column = 0;

    // `code`, `editor_line` (from 1) and `column` (from 0) describe the snippet and its
    // cursor; `item_line` is the item's signature line in its merged file (1 or less:
    // unknown). `module_name` is the module's key (its package path before its title,
    // "a/b/title"); its merged file lies at that path + ".py" below the project's source folder.
    static CompletionContext build(const QString& code, int editor_line, int column, int item_line,
                                   const QString& module_code, const QString& module_name,
                                   const QString& oop_file_path);
    // The merged module file's text, or "" when there is none or it cannot be read.
    static QString merged_file_text(const QString& module_name, const QString& oop_file_path);
};
