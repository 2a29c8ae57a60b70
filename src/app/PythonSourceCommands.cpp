/*
 * Runs two menu commands that have Python sources read in the background and then change the
 * design. Each one gathers its files and questions up front, sends a single "read_sources" request
 * through read_in_background, and does the rest in the reply handler. Import adds the modules it
 * read as new trees. Update compares the merged files with a snapshot of the design, lets the user
 * pick changes, backs the design up, applies them and then saves. The scene may be gone by the
 * time a reply comes, so the handlers hold it through QPointer and test it before use.
 */
#include "app/PythonSourceCommands.h"

#include "app/ProjectFile.h"
#include "app/SceneImport.h"
#include "canvas/DesignScene.h"
#include "codegen/MergeRecord.h"
#include "codegen/ProjectPaths.h"
#include "core/Dialogs.h"
#include "panels/SyncChangesDialog.h"
#include "python/BackgroundRequest.h"
#include "python/PythonService.h"

#include <QDir>
#include <QPointer>

namespace {

// In milliseconds: 300000 / 1000 / 60 gives five minutes for one request.
constexpr int READ_TIMEOUT_MS = 300000;

// Sends the request behind the shared progress dialog; `done` runs with the answer unless
// the user cancels first.
void read_in_background(QWidget* parent, DesignScene* scene, const nlohmann::json& request,
                        const QString& label, BackgroundRequest::Done done) {
    BackgroundRequest::Options options;
    options.title = "Python";
    options.label = label;
    options.timeout_ms = READ_TIMEOUT_MS;
    // The cancel callback runs later, when the scene may already be deleted; a raw pointer would
    // dangle there, while the QPointer turns null.
    QPointer<DesignScene> target(scene);
    BackgroundRequest::start(parent, scene, "read_sources", request, options, std::move(done), [target] {
        if (target)
            target->status("Reading the Python files was cancelled");
    });
}

} // namespace

void PythonSourceCommands::import_python_code(QWidget* parent, DesignScene* scene) {
    if (!scene)
        return;
    // Stays empty when the user answers Cancel or leaves the file dialog without a choice, so the
    // one isEmpty test below covers both ways out.
    QString path;
    const auto which = dialogs().question(parent, "Import Python Code",
                                          "Import a whole folder (a package)?\nNo imports one .py file.",
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (which == QMessageBox::Yes)
        path = dialogs().existing_directory(parent, "Import Python Package", QDir::currentPath());
    else if (which == QMessageBox::No)
        path = dialogs().open_file(parent, "Import Python Code", QDir::currentPath(), "Python Files (*.py)");
    if (path.isEmpty())
        return;
    // Problems and sources are held by shared_ptr because the reply handler runs after this
    // function has returned. The handler copies the pointers and so keeps both vectors alive.
    auto problems = std::make_shared<std::vector<SourceImport::Problem>>();
    const auto sources =
        std::make_shared<std::vector<SourceImport::Source>>(SourceImport::collect({path}, problems.get()));
    // Asked before anything is read, so declining costs no request and leaves the design
    // untouched. The names are worked out against the source folder that belongs to this project
    // file.
    const QStringList replaced =
        SourceImport::replaced_files(*sources, ProjectPaths::source_folder_for(scene->oop_file_path));
    if (!replaced.isEmpty() &&
        dialogs().question(parent, "Import Python Code",
                           "The next merge would replace these files of the source folder:\n\n" +
                               replaced.join("\n") + "\n\nImport anyway?") != QMessageBox::Yes)
        return;
    QPointer<DesignScene> target(scene);
    QPointer<QWidget> owner(parent);
    read_in_background(
        parent, scene, SourceImport::request(*sources, false), "Reading Python code...",
        [=](const PythonService::Reply& reply) {
            // A null target means the scene was destroyed while the files were being read, so the
            // answer is dropped.
            if (!target)
                return;
            if (!reply.ok) {
                dialogs().warning(owner, "Import Python Code",
                                  "Could not read the Python files:\n" + reply.error);
                return;
            }
            // Titles, ids and free room are taken from the scene when the answer arrives, not when
            // the request was sent, so modules added in between are counted too.
            SourceImport import(*sources, reply.result, SceneImport::module_titles(*target),
                                SceneImport::item_ids(*target), SceneImport::free_room(*target));
            SceneImport::add_trees(*target, import.modules);
            // Joins what went wrong while collecting the files with what went wrong while
            // converting them, in that order, so the user gets one warning. The modules are
            // already in the scene by then.
            QStringList lines;
            for (const auto& p : *problems)
                lines << p.display();
            for (const auto& p : import.problems)
                lines << p.display();
            target->status(QString::fromUtf8("\u2705 Imported %1 module(s), %2 item(s)")
                               .arg(import.modules.size())
                               .arg(import.item_count()));
            if (!lines.isEmpty())
                dialogs().warning(owner, "Import Python Code",
                                  "Not everything could be imported faithfully:\n\n" + lines.join("\n"));
        });
}

void PythonSourceCommands::update_design_from_files(QWidget* parent, DesignScene* scene, Save save) {
    if (!scene)
        return;
    if (scene->oop_file_path.isEmpty()) {
        scene->status("Save the project and merge it first");
        return;
    }
    const QString src = ProjectPaths::source_folder_for(scene->oop_file_path);
    // The snapshot is taken before the request and is the design side of the comparison in the
    // reply handler. It has to outlive this call, as the handler works on pointers into it.
    const auto modules = std::make_shared<std::vector<CodeNode>>(SceneImport::module_snapshots(*scene));
    std::vector<SourceImport::Problem> problems;
    const auto sources = SourceImport::merged_files(CodeNode::pointers(*modules), src, &problems);
    // Titles and files are filled in the same loop, so entry i of both belongs to source i. The
    // titles go into the comparison, the paths into the record of what was taken.
    auto titles = std::make_shared<QStringList>();
    QStringList files;
    for (const SourceImport::Source& s : sources) {
        titles->append(s.key());
        files << s.path;
    }
    if (files.isEmpty()) {
        scene->status("No merged module files found in " + src);
        return;
    }
    QPointer<DesignScene> target(scene);
    QPointer<QWidget> owner(parent);
    read_in_background(
        parent, scene, SourceImport::request(sources, true), "Reading the merged files...",
        [=](const PythonService::Reply& reply) {
            if (!target)
                return;
            if (!reply.ok) {
                dialogs().warning(owner, "Update Design From Files",
                                  "Could not read the merged files:\n" + reply.error);
                return;
            }
            const QSet<QString> ids = SceneImport::item_ids(*target);
            // Compares the snapshot with the reply, while the ids come from the live scene.
            const DesignSync sync(CodeNode::pointers(*modules), *titles, reply.result, ids);
            if (!sync.problems.isEmpty())
                dialogs().warning(owner, "Update Design From Files", sync.problems.join("\n"));
            // The "matches" message appears only if the comparison raised no problem; otherwise
            // the warning above is all the user sees.
            if (sync.changes.empty()) {
                if (sync.problems.isEmpty())
                    target->status(QString::fromUtf8("\u2705 The design matches the merged files"));
                return;
            }
            // Adds the record of the last merge as a third side, next to the snapshot and the
            // changes found in the files, and hands the judged entries to the dialog.
            const ThreeWaySync judged(sync.changes, MergeRecord::read(MergeRecord::path_in(src)),
                                      CodeNode::pointers(*modules));
            SyncChangesDialog dialog(judged.entries, owner);
            // exec() runs its own event loop, in which the scene can be destroyed, so target is
            // tested again even after an accepted dialog.
            if (dialog.exec() != QDialog::Accepted || !target)
                return;
            const auto accepted = dialog.accepted_changes();
            if (accepted.empty()) {
                target->status("Nothing was taken from the files");
                return;
            }
            // project_dict is brought up to date first, because the backup text is made from it
            // and not from the scene's items. Both steps must come before apply_changes, or the
            // backup would already hold the edits; if the backup fails, nothing is applied.
            target->sync_dict_from_scene();
            QString backup;
            const QString error = ThreeWaySync::back_up_design(target->oop_file_path,
                                                               ProjectFile::text(target->project_dict), &backup);
            if (!error.isEmpty()) {
                dialogs().warning(owner, "Update Design From Files",
                                  "The design was not changed: it could not be backed up first.\n" + error);
                return;
            }
            // The condition below runs left to right: nothing is saved when no change was applied,
            // and save() comes before the test for problems. With problems left over the design is
            // therefore still saved, but the files are not recorded as taken.
            const int applied = SceneImport::apply_changes(*target, accepted);
            // Once the design holds the edits and is saved, what they took counts as merged:
            // the next merge keeps no backup of a file all of whose differences were settled.
            if (applied > 0 && save && save() && sync.problems.isEmpty())
                if (const QString why = ThreeWaySync::record_taken(src, accepted, judged.entries, files);
                    !why.isEmpty())
                    target->status(QString::fromUtf8("\u26a0\ufe0f ") + why);
            target->status(QString::fromUtf8("\u2705 %1 change(s) taken from the files; the design before "
                                             "them is kept as %2")
                               .arg(applied)
                               .arg(backup));
        });
}
