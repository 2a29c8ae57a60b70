#pragma once

#include "codegen/CodeNode.h"
#include "codegen/CompileCheck.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class BaseItem;
class DesignScene;

// The scene's code operations: each takes a plain-data snapshot of the items, hands it to
// the code generation classes and applies the result (files, line numbers, modifiers).
namespace SceneCodegen {

CodeNode snapshot(const BaseItem* item);

// What a merge run came to, beyond the boxes and the status bar it already showed.
struct MergeOutcome {
    bool merged = false; // a run took place
    CompileCheck check;  // of the files it wrote
    QStringList not_merged;
    QStringList title_warnings;
    QStringList unselected_tests; // test modules a merge of every module left out
};

// Merges the selected modules, or every "Module"; the folder follows from the project file.
// The written files are compiled; an item whose code does not compile gets the red flag.
MergeOutcome code_merging(DesignScene& scene, const QString& project_file_path, bool doc);
// The same run on module trees without a scene (the command line): the modules in
// `selected`, or every "Module" among `roots` when none is, with the same status texts,
// boxes and compile check; there are no items to take line numbers or flags.
MergeOutcome code_merging(const std::vector<CodeNode>& roots, const std::vector<const CodeNode*>& selected,
                          const QString& project_file_path, bool doc,
                          const std::function<void(const QString&)>& status);
// The same as the window runs it: the compile check goes on in the Python helper while
// the window stays responsive (a progress dialog with Cancel), and the run reports when
// its answer arrives.
void code_merging_in_window(DesignScene& scene, const QString& project_file_path, bool doc);
void update_line_numbers_after_merge(DesignScene& scene, const QList<BaseItem*>& modules);
void find_parent_classes_and_set_modifier(DesignScene& scene);
// Shows the signature report of the selected module.
void find_signature_line_number(DesignScene& scene);
// The written file, or "" when nothing was written (reported to the user).
QString ai_export(DesignScene& scene, const QString& output_path = QString());
// The same for snapshots of the design's root trees (consumed), in the scene's order.
QString ai_export(std::vector<CodeNode>&& roots, const QString& project_file_path, const QString& output_path,
                  const std::function<void(const QString&)>& status);

} // namespace SceneCodegen
