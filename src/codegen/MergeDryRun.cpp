/*
 * The constructor goes through the modules once and sorts what it finds into files to compile,
 * refusals and title warnings. Repeated titles are reported first, from the titles alone. Each
 * module then passes its boxes, title check, code check and refusal check in that order, and only
 * one that gets through them all becomes a file to compile.
 */
#include "codegen/MergeDryRun.h"

#include "codegen/Merge.h"
#include "codegen/ModuleTexts.h"
#include "codegen/ProjectPaths.h"

#include <QDir>

MergeDryRun::MergeDryRun(const std::vector<const CodeNode*>& modules, const QString& src_folder, bool doc,
                         const std::function<void(CompileCheck::File)>& file, int threads) {
    QStringList titles;
    for (const CodeNode* m : modules)
        if (m)
            titles << m->title();
    // A title used by three modules gives one box here, and those modules still go through the
    // loop below.
    for (const QString& d : Merge::find_duplicates(titles))
        refusals.push_back(
            {QStringLiteral("error"), QStringLiteral("Duplicate Module"),
             QStringLiteral("Module %1 is not unique: its file would be written twice").arg(d)});
    ModuleTexts texts(modules, doc, threads);
    // The index counts null modules too, because take(i) goes by the position in `modules`.
    for (size_t i = 0; i < modules.size(); ++i) {
        const CodeNode* module = modules[i];
        if (!module)
            continue;
        ModuleText built = texts.take(i);
        for (MergeBox& box : built.boxes())
            refusals.push_back(std::move(box));
        // a refused title is named also while the module has no code to write yet
        const QString title = module->title();
        const QString why = ProjectPaths::title_problem(title);
        if (!why.isEmpty()) {
            refusals.push_back({QStringLiteral("error"), QStringLiteral("Invalid Module Name"),
                                QStringLiteral("Module %1 would not be written: %2.").arg(title, why)});
            continue;
        }
        if (!built.has_code())
            continue;
        if (const QString warning = ProjectPaths::import_warning(title); !warning.isEmpty())
            title_warnings << warning;
        // The boxes that say why were added above, so the module is dropped without another one.
        if (built.refused())
            continue;
        CompileCheck::File checked{title, QDir(src_folder).filePath(title + QStringLiteral(".py")),
                                   built.take_text(), built.take_layout()};
        if (file)
            file(std::move(checked));
        else
            files.push_back(std::move(checked));
    }
}
