#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class DesignScene;

// What completion and diagnostics read of the design an editor's item belongs to, before
// any merge: the item's module as the merge would write it with the editor's text in
// place of the item's code, and the design's modules written the same way into a private
// folder, where jedi finds them as the project's modules.
class DesignCompletion {
public:
    // The open design; the application installs it (tests install their scene).
    static std::function<DesignScene*()>& design();

    struct Placed {
        QString text;       // the module text
        int line = 1;       // the cursor in it (line from 1, column from 0 in code points)
        int column = 0;
        // For each file line written by the item's code, that code line and how far the
        // file line stands to the right of it (its indentation in the module).
        QHash<int, std::pair<int, int>> code_lines;
        QString path;       // the module's file in the design folder
    };
    // `code` is the editor's text, the cursor at `line` (from 1; 0: no cursor) and `column`
    // (a character index in that line). Nothing when the item or its module is not in the
    // design.
    static std::optional<Placed> place(const QString& item_id, const QString& code, int line, int column);

    // Writes every module of the design, as the merge would, into a private folder of this
    // project; the folder, or "" when there is no design.
    static QString write_design_folder();
};
