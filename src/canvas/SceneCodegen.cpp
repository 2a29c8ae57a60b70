#include "canvas/SceneCodegen.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/SignatureReportDialog.h"
#include "codegen/AIProjectExporter.h"
#include "codegen/CompileCheck.h"
#include "codegen/CompileQueue.h"
#include "codegen/InheritanceTable.h"
#include "codegen/LineMapper.h"
#include "codegen/Merge.h"
#include "codegen/ProjectPaths.h"
#include "codegen/SignatureReport.h"
#include "core/Dialogs.h"
#include "core/FreedAside.h"
#include "python/BackgroundRequest.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QPointer>

#include <deque>
#include <future>
#include <memory>
#include <optional>

namespace SceneCodegen {

CodeNode snapshot(const BaseItem* item) {
    CodeNode node;
    node.record = item->get_item_data();
    node.children.reserve(item->children.size());
    for (const BaseItem* c : item->children)
        node.children.push_back(snapshot(c));
    return node;
}

namespace {

bool is_module(const BaseItem* item) {
    return ItemKinds::is_root(item->item_type);
}

std::vector<CodeNode> snapshots(const QList<BaseItem*>& items) {
    std::vector<CodeNode> nodes;
    nodes.reserve(items.size());
    for (const BaseItem* item : items)
        nodes.push_back(snapshot(item));
    return nodes;
}

void apply_lines(DesignScene& scene, const QHash<QString, int>& lines) {
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it)
        if (BaseItem* item = scene.item_by_id(it.key())) {
            item->line = it.value();
            item->update();
        }
}

// The fields a merge and its line mapping read, for the trees of the modules to merge.
CodeNode merge_snapshot(const BaseItem* item) {
    CodeNode node;
    nlohmann::ordered_json& r = node.record;
    r.get_ref<nlohmann::ordered_json::object_t&>().reserve(9); // growing would copy the texts
    r["item_id"] = item->item_id().toStdString();
    r["created_at"] = item->created_at.toStdString();
    r["author"] = item->author.toStdString();
    r["item_type"] = item->item_type.toStdString();
    r["title"] = item->title.toStdString();
    r["revision"] = item->revision.toStdString();
    r["docstring"] = item->docstring.toStdString();
    r["code"] = item->code.toStdString();
    r["item_suppress"] = item->item_suppress;
    node.children.reserve(item->children.size());
    for (const BaseItem* c : item->children)
        node.children.push_back(merge_snapshot(c));
    return node;
}

void map_lines(DesignScene& scene, const std::vector<CodeNode>& modules) {
    if (modules.empty() || scene.oop_file_path.isEmpty())
        return;
    apply_lines(scene,
                LineMapper::update_line_numbers_after_merge(
                    CodeNode::pointers(modules), ProjectPaths::source_folder_for(scene.oop_file_path)));
}

// Maps the lines of each written module from its text while the merge goes on with the
// next ones, at most a few at once; the tables are joined in the order of the modules.
class LinesInBackground {
public:
    void add(const CodeNode& module, const QString& text) {
        if (running_.size() >= 4)
            _take_oldest();
        running_.push_back(std::async(std::launch::async | std::launch::deferred,
                                      [&module, text] { return LineMapper::map_module(module, text); }));
    }
    QHash<QString, int> finish() {
        while (!running_.empty())
            _take_oldest();
        return std::move(lines_);
    }

private:
    void _take_oldest() {
        lines_.insert(running_.front().get());
        running_.pop_front();
    }
    std::deque<std::future<QHash<QString, int>>> running_;
    QHash<QString, int> lines_;
};

// The written files, as the compile check reads them.
std::vector<CompileCheck::File> written_files(const Merge& run) {
    std::vector<CompileCheck::File> files;
    for (const MergedModule& m : run.results())
        if (m.written)
            files.push_back({m.title, m.path, m.text, m.layout});
    return files;
}

// Only modules whose file this run wrote are mapped: any other file is stale.
std::vector<CodeNode> written_modules(const Merge& run, const std::vector<CodeNode>& nodes) {
    QHash<QString, int> written_titles; // a title written n times maps every node of it n times
    for (const MergedModule& m : run.results())
        if (m.written)
            ++written_titles[m.title];
    std::vector<CodeNode> written;
    for (const CodeNode& node : nodes)
        for (int n = written_titles.value(node.title()); n > 0; --n)
            written.push_back(node);
    return written;
}

void flag_failures(DesignScene& scene, const CompileCheck& check) {
    for (const CompileProblem& p : check.problems)
        if (BaseItem* item = scene.item_by_id(p.item.item_id)) {
            item->r_flag = true;
            item->update();
        }
}

QString outcome_status(const MergeOutcome& outcome, const QString& success) {
    const CompileCheck& check = outcome.check;
    if (!check.problems.empty()) {
        const CompileProblem& p = check.problems.front();
        QString text = QString::fromUtf8("\u274c Merge failed: %1:%2: %3: %4")
                           .arg(QFileInfo(p.file).fileName())
                           .arg(p.line)
                           .arg(CompileCheck::describe(p), p.message);
        if (check.problems.size() > 1)
            text += QStringLiteral(" (and %1 more)").arg(check.problems.size() - 1);
        return text;
    }
    if (!outcome.not_merged.isEmpty())
        return QString::fromUtf8("\u274c Not merged: ") + outcome.not_merged.join(QStringLiteral(", "));
    if (!check.ran())
        return QString::fromUtf8("\u26a0\ufe0f Merged, not checked: ") + check.unavailable;
    QString text = success;
    if (!outcome.title_warnings.isEmpty())
        text += QString::fromUtf8(" \u2014 \u26a0\ufe0f %1 warning(s)").arg(outcome.title_warnings.size());
    if (!outcome.unselected_tests.isEmpty())
        text += QStringLiteral("; ") + Merge::unselected_tests_text(outcome.unselected_tests);
    return text;
}

// Collects the test modules a merge of every module leaves out, each title once.
void note_test_module(QStringList& titles, const QString& kind, const QString& title, bool suppressed) {
    if (kind == QLatin1String("Test Module") && !suppressed && !titles.contains(title))
        titles << title;
}
} // namespace

namespace {

using Status = std::function<void(const QString&)>;

// A merge whose files are written and whose compile check is still to come.
struct PendingMerge {
    std::shared_ptr<Merge> run;
    std::vector<CodeNode> nodes; // the scene's snapshot of the modules
    QString success;             // the status text when everything went well
    QStringList unselected_tests; // left out of a merge of every module
    // the items' lines when they were mapped while the files were written
    std::optional<QHash<QString, int>> lines;
};

// The folder the modules go to (the merge makes it with its first file); "" without a
// project file.
QString merge_folder(const QString& project_file_path) {
    if (project_file_path.isEmpty())
        return QString();
    // one rule for writer and readers, from the project file's place alone
    return ProjectPaths::source_folder_for(project_file_path);
}

// Says on the status bar what a run merges and gives the status text of its success;
// nothing when there is nothing to merge (already said).
std::optional<QString> announce(const Status& status, qsizetype count, const QString& first_title,
                                bool selected) {
    if (selected) {
        status(count == 1 ? QString::fromUtf8("\U0001F504 Merging selected module: ") + first_title
                          : QString::fromUtf8("\U0001F504 Merging %1 selected modules").arg(count));
        return QString::fromUtf8("\u2705 Merge completed for %1 module(s)").arg(count);
    }
    if (count == 0) {
        status(QString::fromUtf8("\u26a0\ufe0f No modules found to merge"));
        return std::nullopt;
    }
    status(QString::fromUtf8("\U0001F504 Merging all %1 modules...").arg(count));
    return QString::fromUtf8("\u2705 All %1 modules merged").arg(count);
}

// Chooses the modules, says so on the status bar and writes them; nothing when there is
// nothing to merge (already said).
std::optional<PendingMerge> start_merge(DesignScene& scene, const QString& project_file_path, bool doc,
                                        Merge::Written written = {}) {
    const QString folder = merge_folder(project_file_path);
    if (folder.isEmpty())
        return std::nullopt;
    QList<BaseItem*> modules;
    for (QGraphicsItem* g : scene.selectedItems())
        if (g->type() == BaseItem::Type) {
            auto* item = static_cast<BaseItem*>(g);
            if (is_module(item) && !item->item_suppress)
                modules.append(item);
        }
    const bool selected = !modules.isEmpty();
    if (!selected)
        for (BaseItem* item : scene.code_items())
            if (item->item_type == "Module" && !item->item_suppress)
                modules.append(item);
    std::optional<QString> success =
        announce([&scene](const QString& text) { scene.status(text); }, modules.size(),
                 modules.isEmpty() ? QString() : modules[0]->title, selected);
    if (!success)
        return std::nullopt;
    PendingMerge pending;
    // one snapshot serves the merge and the line mapping after it
    pending.nodes.reserve(modules.size());
    for (const BaseItem* module : modules)
        pending.nodes.push_back(merge_snapshot(module));
    pending.run = std::make_shared<Merge>(CodeNode::pointers(pending.nodes), folder, doc, std::move(written));
    pending.success = *success;
    if (!selected)
        for (const BaseItem* root : scene.root_items())
            note_test_module(pending.unselected_tests, root->item_type, root->title, root->item_suppress);
    return pending;
}

// The outcome of a run with the result of its compile check, its boxes shown.
MergeOutcome conclude(PendingMerge& pending, CompileCheck check) {
    MergeOutcome outcome;
    outcome.merged = true;
    outcome.check = std::move(check);
    outcome.not_merged = pending.run->not_merged();
    outcome.title_warnings = pending.run->title_warnings();
    outcome.unselected_tests = pending.unselected_tests;
    pending.run->note_unselected_tests(pending.unselected_tests);
    pending.run->apply_check(outcome.check);
    Merge::show_boxes(pending.run->boxes());
    return outcome;
}

// Reports the run with the result of its compile check.
MergeOutcome finish_merge(DesignScene& scene, PendingMerge& pending, CompileCheck check) {
    MergeOutcome outcome = conclude(pending, std::move(check));
    if (pending.lines)
        apply_lines(scene, *pending.lines);
    else
        map_lines(scene, written_modules(*pending.run, pending.nodes));
    flag_failures(scene, outcome.check);
    scene.status(outcome_status(outcome, pending.success));
    return outcome;
}

} // namespace

MergeOutcome code_merging(DesignScene& scene, const QString& project_file_path, bool doc) {
    // Every written file is compiled (never run) before the run reports. Python starts
    // on each file, and its lines are mapped, as soon as it is written.
    CompileQueue check(CompileQueue::program_helpers());
    LinesInBackground lines;
    std::optional<PendingMerge> pending =
        start_merge(scene, project_file_path, doc, [&](const MergedModule& m, const CodeNode& module) {
            check.add({m.title, m.path, m.text, m.layout});
            lines.add(module, m.text);
        });
    QHash<QString, int> mapped = lines.finish();
    if (!pending)
        return {};
    pending->lines = std::move(mapped);
    return finish_merge(scene, *pending, check.finish());
}

MergeOutcome code_merging(const std::vector<CodeNode>& roots, const std::vector<const CodeNode*>& selected,
                          const QString& project_file_path, bool doc,
                          const std::function<void(const QString&)>& status) {
    const QString folder = merge_folder(project_file_path);
    if (folder.isEmpty())
        return {};
    std::vector<const CodeNode*> modules = selected;
    if (modules.empty())
        for (const CodeNode& root : roots)
            if (root.item_type() == QLatin1String("Module") && !root.suppressed())
                modules.push_back(&root);
    std::optional<QString> success =
        announce(status, qsizetype(modules.size()), modules.empty() ? QString() : modules[0]->title(),
                 !selected.empty());
    if (!success)
        return {};
    CompileQueue check(CompileQueue::program_helpers());
    PendingMerge pending;
    pending.run =
        std::make_shared<Merge>(modules, folder, doc, [&check](const MergedModule& m, const CodeNode&) {
            check.add({m.title, m.path, m.text, m.layout});
        });
    pending.success = *success;
    if (selected.empty())
        for (const CodeNode& root : roots)
            note_test_module(pending.unselected_tests, root.item_type(), root.title(), root.suppressed());
    MergeOutcome outcome = conclude(pending, check.finish());
    status(outcome_status(outcome, pending.success));
    free_aside(std::move(pending.run));
    return outcome;
}

void code_merging_in_window(DesignScene& scene, const QString& project_file_path, bool doc) {
    std::optional<PendingMerge> started = start_merge(scene, project_file_path, doc);
    if (!started)
        return;
    auto pending = std::make_shared<PendingMerge>(std::move(*started));
    auto files = std::make_shared<std::vector<CompileCheck::File>>(written_files(*pending->run));
    if (files->empty()) {
        finish_merge(scene, *pending, CompileCheck());
        return;
    }
    // The helper compiles while the window stays responsive; the dialog appears only
    // when that takes a moment, and Cancel reports the files as not checked.
    QWidget* window = scene.views().isEmpty() ? nullptr : scene.views().front()->window();
    QPointer<DesignScene> guard(&scene);
    BackgroundRequest::start(
        window, &scene, QStringLiteral("compile_files"), CompileCheck::request(*files),
        {QStringLiteral("Merge"), QStringLiteral("Checking the merged files with Python..."), 30000},
        [guard, pending, files](const PythonService::Reply& reply) {
            if (guard)
                finish_merge(*guard, *pending,
                             reply.ok ? CompileCheck::from_reply(*files, reply.result)
                                      : CompileCheck::not_run(reply.error));
        },
        [guard, pending] {
            if (guard)
                finish_merge(*guard, *pending,
                             CompileCheck::not_run(QStringLiteral("the check was cancelled")));
        });
}

void update_line_numbers_after_merge(DesignScene& scene, const QList<BaseItem*>& modules) {
    map_lines(scene, snapshots(modules));
}

namespace {
// `item` and the class-like items below it in tree order, as the inheritance table reads
// them; the texts are shared with the items, nothing is converted.
void add_classes(BaseItem* item, const QString& module, std::vector<InheritanceTable::Class>& classes,
                 std::vector<BaseItem*>& items) {
    if (InheritanceTable::is_class_kind(item->item_type)) {
        classes.push_back({item->title, item->item_type, module, item->item_id(), item->code, item->item_modifire});
        items.push_back(item);
    }
    for (BaseItem* c : item->children)
        add_classes(c, module, classes, items);
}
} // namespace

void find_parent_classes_and_set_modifier(DesignScene& scene) {
    std::vector<InheritanceTable::Class> classes;
    std::vector<BaseItem*> class_items;
    for (BaseItem* root : scene.root_items())
        add_classes(root, ItemKinds::is_root(root->item_type) ? root->title : QString(), classes, class_items);
    const InheritanceTable table = InheritanceTable::of_classes(classes);
    scene.inheritance_relations.clear();
    for (const auto& [base, heirs] : table.inheritance_relations) {
        QList<QVariantMap>& list = scene.inheritance_relations[base];
        for (const InheritanceChild& h : heirs)
            list.append(QVariantMap{
                {"title", h.title}, {"type", h.type}, {"module", h.module}, {"item_id", h.item_id}});
    }
    for (auto it = table.modifier_changes.constBegin(); it != table.modifier_changes.constEnd(); ++it)
        if (BaseItem* item = scene.item_by_id(it.key()))
            item->set_third_icon(it.value());
    for (BaseItem* item : class_items)
        item->invalidate_tooltip();
}

void find_signature_line_number(DesignScene& scene) {
    QGraphicsItem* first = scene.first_selected_element();
    if (!first) {
        scene.status("Please select a module first");
        return;
    }
    if (first->type() != BaseItem::Type || !is_module(static_cast<BaseItem*>(first))) {
        scene.status("Please select a Module or Test Module");
        return;
    }
    if (scene.oop_file_path.isEmpty()) {
        scene.status("Source path not found!");
        return;
    }
    const auto* module = static_cast<BaseItem*>(first);
    // a module of a package is merged into its folder below the source folder
    const SignatureReport report = SignatureReport::for_module(
        module->title, ProjectPaths::package_folder(ProjectPaths::source_folder_for(scene.oop_file_path),
                                                    module->package_path));
    if (report.text.isEmpty()) {
        scene.status(report.status);
        return;
    }
    auto* dialog = new SignatureReportDialog(report.dialog_title, report.text);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QString ai_export(DesignScene& scene, const QString& output_path) {
    return ai_export(snapshots(scene.root_items()), scene.oop_file_path, output_path,
                     [&scene](const QString& text) { scene.status(text); });
}

namespace {
void set_modifiers(CodeNode& node, const QHash<QString, QString>& changes) {
    if (const auto it = changes.constFind(node.item_id()); it != changes.constEnd())
        node.record["item_modifire"] = it->toStdString();
    for (CodeNode& child : node.children)
        set_modifiers(child, changes);
}
} // namespace

QString ai_export(std::vector<CodeNode>&& roots, const QString& project_file_path, const QString& output_path,
                  const std::function<void(const QString&)>& status) {
    // The "parent" modifiers follow from the design as the window marks them after a load,
    // whoever hands the trees over.
    const QHash<QString, QString> changes =
        InheritanceTable::find_parent_classes_and_set_modifier(CodeNode::pointers(roots)).modifier_changes;
    if (!changes.isEmpty())
        for (CodeNode& root : roots)
            set_modifiers(root, changes);
    nlohmann::ordered_json input = AIProjectExporter::input_from(std::move(roots));
    std::optional<QString> file;
    if (!project_file_path.isEmpty())
        file = project_file_path;
    AIProjectExporter exporter(std::move(input), file, get_settings().get_string("ai_prompt"));
    if (!exporter.export_document(output_path)) {
        status(QString::fromUtf8("\u26a0\ufe0f Nothing to export"));
        return QString();
    }
    free_aside(std::move(exporter.project_dict));
    if (!exporter.error().isEmpty()) {
        dialogs().warning(nullptr, "AI Export", "Could not write the AI export:\n" + exporter.error());
        return QString();
    }
    status(QString::fromUtf8("\u2705 AI export written: ") + exporter.written_path());
    return exporter.written_path();
}

} // namespace SceneCodegen
