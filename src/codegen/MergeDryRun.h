#pragma once

#include "codegen/CodeNode.h"
#include "codegen/CompileCheck.h"
#include "codegen/ModuleText.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a merge of `modules` into `src_folder` would write and what it would refuse,
// without writing anything: the texts to compile, the refusals as the merge's own
// boxes (duplicate titles, refused titles, items without signature, NUL characters)
// and the titles Python cannot import.
class MergeDryRun {
public:
    MergeDryRun(const std::vector<const CodeNode*>& modules, const QString& src_folder, bool doc);

    std::vector<CompileCheck::File> files;
    std::vector<MergeBox> refusals;
    QStringList title_warnings;
};
