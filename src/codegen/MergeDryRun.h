#pragma once

#include "codegen/CodeNode.h"
#include "codegen/CompileCheck.h"
#include "codegen/ModuleText.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What a merge of `modules` into `src_folder` would write and what it would refuse,
// without writing anything: the texts to compile, the refusals as the merge's own
// boxes (duplicate titles, refused titles, items without signature, NUL characters)
// and the titles Python cannot import.
class MergeDryRun {
public:
    // Each file to compile goes to `file` when given, else into `files`, in module order;
    // the texts are built on `threads` threads (0: as the size of the run asks).
    MergeDryRun(const std::vector<const CodeNode*>& modules, const QString& src_folder, bool doc,
                const std::function<void(CompileCheck::File)>& file = {}, int threads = 0);

    std::vector<CompileCheck::File> files;
    std::vector<MergeBox> refusals;
    QStringList title_warnings;
};
