#include "codegen/Merge.h"

#include "codegen/CodeParser.h"
#include "codegen/CompileCheck.h"
#include "codegen/ModuleTexts.h"
#include "codegen/ProjectPaths.h"
#include "codegen/SourceEncoding.h"
#include "core/AtomicFile.h"
#include "core/Dialogs.h"
#include "core/TaskThreads.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace {

// Module files written at once: each waits for the disk to confirm its bytes, and a
// file system confirms many together about as fast as one.
constexpr size_t files_at_once = 16;

// Counts line breaks plus one, so "a\nb\n" counts as 3 lines, one more than
// LineMapper::file_lines() gives.
int line_count(const QString& text) {
    return int(text.count(QLatin1Char('\n'))) + 1;
}

// Python's repr of a text, as the duplicate message lists titles.
QString quoted(const QString& title) {
    // Double quotes are used only for a title with a single quote and no double quote: it's
    // becomes "it's". A title with both kinds stays in single quotes with the inner single ones
    // escaped.
    const bool dq = title.contains(QLatin1Char('\'')) && !title.contains(QLatin1Char('"'));
    QString body = title;
    // Backslashes go first, or the ones added for quotes below would be doubled too.
    body.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    if (dq)
        return QLatin1Char('"') + body + QLatin1Char('"');
    body.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

// The bytes Python reads back as `text` (its coding declaration honoured).
QByteArray file_bytes(const QString& text) {
    QByteArray bytes = SourceEncoding::encode(text).bytes;
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

QString digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Why a folder that could not be made or written into refuses: the nearest folder that
// exists on the way and is not writable names the cause better than a bare failure.
QString folder_problem(const QString& folder) {
    QFileInfo probe(folder);
    // Climbs until a path exists or the root is reached, where a path is its own parent. For
    // /data/out/src with only /data present, the probe ends at /data.
    while (!probe.exists() && probe.absolutePath() != probe.absoluteFilePath())
        probe = QFileInfo(probe.absolutePath());
    if (!probe.isDir())
        return QStringLiteral("%1 is not a folder").arg(probe.absoluteFilePath());
    if (!probe.isWritable())
        return QStringLiteral("the folder %1 is read-only").arg(probe.absoluteFilePath());
    return QStringLiteral("the folder %1 could not be created").arg(folder);
}

} // namespace

Merge::Merge(const std::vector<const CodeNode*>& modules, const QString& src_path_, bool doc_,
             Written written, int threads)
    : src_path(src_path_), doc(doc_), written_(std::move(written)) {
    // modules of different packages may share a title
    for (const CodeNode* m : modules)
        module_name << (m ? ProjectPaths::module_key(m->package_path(), m->title()) : QString());
    module_extract(modules, threads);
    _show_statistics();
}

// Names each repeated title once, in the order in which the repeats are met: A, B, B, A, A gives
// B, A.
QStringList Merge::find_duplicates(const QStringList& titles) {
    QStringList duplicates;
    QSet<QString> seen;
    for (const QString& t : titles) {
        if (seen.contains(t)) {
            if (!duplicates.contains(t))
                duplicates << t;
        } else {
            seen.insert(t);
        }
    }
    return duplicates;
}

// Builds one module and uses no state of a Merge object. Both pointers may be null, and the boxes
// are appended to what the vector already holds.
QString Merge::module_text(const CodeNode& module, bool doc, std::vector<MergeBox>* boxes,
                           bool* missing_signature) {
    const ModuleText built(module, doc);
    if (boxes)
        boxes->insert(boxes->end(), built.boxes().begin(), built.boxes().end());
    if (missing_signature)
        *missing_signature = built.missing_signature();
    return built.text();
}

void Merge::module_extract(const std::vector<const CodeNode*>& modules, int threads) {
    const QStringList duplicates = find_duplicates(module_name);
    if (!duplicates.isEmpty()) {
        QStringList shown;
        for (const QString& d : duplicates)
            shown << quoted(d);
        duplicates_ = true;
        boxes_.push_back(
            {QStringLiteral("error"), QStringLiteral("Duplicate Module"),
             QStringLiteral("Module [%1] is/are not Unique").arg(shown.join(QStringLiteral(", ")))});
        return;
    }
    // the first texts are built while the record of the last merge is read
    ModuleTexts texts(modules, doc, threads);
    _read_digests();
    results_.reserve(modules.size());
    TaskThreads writers(files_at_once);
    std::deque<Stored> storing; // its files are written before the threads end
    for (size_t i = 0; i < modules.size(); ++i) {
        const CodeNode* module = modules[i];
        if (!module)
            continue;
        ModuleText built = texts.take(i);
        counts_.add(built.counted());
        // A module's boxes wait with its file, so that they keep the order of the modules.
        Stored stored;
        stored.result = results_.size();
        stored.module = module;
        stored.boxes = std::move(built.boxes());
        MergedModule result;
        result.title = module->title();
        if (built.has_code()) {
            result.text = built.take_text();
            result.layout = built.take_layout();
            if (const QString warning = ProjectPaths::import_warning(module->title()); !warning.isEmpty())
                title_warnings_ << warning;
            result.refused = built.refused();
        }
        results_.push_back(std::move(result));
        // a refused module's box already says the merge is cancelled
        if (built.has_code() && !built.refused() && !write_module(stored, *module, storing, writers))
            return; // no folder to write into
        storing.push_back(std::move(stored));
        _finish_stores(storing, files_at_once);
    }
    _finish_stores(storing, 0);
    if (digests_changed_)
        _write_digests();
}


QString Merge::adopt_files(const QString& src_path, const QStringList& paths) {
    const QString path = MergeRecord::path_in(src_path);
    const QString problem = AtomicFile::own_file_problem(path);
    if (!problem.isEmpty())
        return problem;
    MergeRecord record = MergeRecord::read_for_merge(path);
    for (const QString& file : paths) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            record.digests[QDir(src_path).relativeFilePath(file)] = digest(f.readAll());
    }
    return AtomicFile::write_own(path, record.text());
}

QString Merge::_digest_path() const {
    return MergeRecord::path_in(src_path);
}

void Merge::_read_digests() {
    if (src_path.isEmpty())
        return;
    const QString path = _digest_path();
    digest_problem_ = AtomicFile::own_file_problem(path);
    if (!digest_problem_.isEmpty()) {
        boxes_.push_back(
            {QStringLiteral("warning"), QStringLiteral("Merge Record Refused"),
             QStringLiteral("⚠️ %1. Every changed module file is kept as a backup and nothing is "
                            "recorded there.")
                 .arg(digest_problem_)});
        return;
    }
    record_ = MergeRecord::read_for_merge(path);
}

void Merge::_write_digests() {
    if (!digest_problem_.isEmpty())
        return;
    const QByteArray text = record_.text();
    // A run that changed nothing leaves the record as it is, as it leaves such module files,
    // where a rewrite could succeed (so a run reports what it did before).
    if (text == record_.as_read() && QFileInfo(_digest_path()).isWritable() &&
        QFileInfo(src_path).isWritable())
        return;
    const QString error = AtomicFile::write_own(_digest_path(), text);
    if (!error.isEmpty()) {
        ++failures_;
        boxes_.push_back(
            {QStringLiteral("warning"), QStringLiteral("Write Error"),
             QStringLiteral("⚠️ Could not record what this merge wrote in %1: %2. The next merge "
                            "keeps these module files as backups before replacing them.")
                 .arg(_digest_path(), error)});
    }
}

namespace {
// What one module file needs written, decided on the calling thread.
struct FileJob {
    QString path; // where module_file() puts the module, before its checks
    QString folder;
    QString title;
    QString src_path;
    QString text;
    std::optional<QString> known_digest; // of the bytes the last merge wrote there
    const CodeNode* module = nullptr;    // read only, as the texts are built from it
};

MergeBox not_written_box(const QString& title, const QString& why) {
    return {QStringLiteral("error"), QStringLiteral("Invalid Module Name"),
            QStringLiteral("❌ Module <b>%1</b> was not written: %2.").arg(title, why)};
}

Merge::FileOutcome written(Merge::FileOutcome out, const FileJob& job, const QByteArray& bytes) {
    out.digest = digest(bytes);
    out.record_items = MergeRecord::items_json_of(*job.module);
    out.written = true;
    return out;
}

// Writes one module file (keeping a hand-edited old one as a backup first); only files
// and plain values, so several run at once while the next modules are built.
Merge::FileOutcome store_file(const FileJob& job) {
    Merge::FileOutcome out;
    // the checks of the file's place look at the disk: they run here, several at once
    QString why;
    if (ProjectPaths::module_file(job.folder, job.title, &why).isEmpty()) {
        out.path_refused = true;
        out.boxes.push_back(not_written_box(job.title, why));
        return out;
    }
    const QByteArray bytes = file_bytes(job.text);
    QFile old(job.path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            out.boxes.push_back({QStringLiteral("error"), QStringLiteral("Write Error"),
                                 QStringLiteral("❌ Could not read %1 before replacing it: %2")
                                     .arg(job.path, old.errorString())});
            return out;
        }
        const QByteArray before = old.readAll();
        old.close();
        // The file holds these very bytes: rewriting it would only wait for the disk. It
        // stays only where a rewrite could succeed, so a run reports what it did before.
        if (before == bytes && QFileInfo(job.path).isWritable() &&
            QFileInfo(QFileInfo(job.path).absolutePath()).isWritable())
            return written(std::move(out), job, bytes);
        const bool hand_edited = !job.known_digest || *job.known_digest != digest(before);
        if (hand_edited && before != bytes) {
            const QString backup = AtomicFile::free_backup_name(job.path);
            const QString error = AtomicFile::write_own(backup, before);
            if (!error.isEmpty()) {
                ++out.failures;
                out.boxes.push_back(
                    {QStringLiteral("error"), QStringLiteral("Write Error"),
                     QStringLiteral("❌ Could not keep the edited %1 as %2: %3. The file was not "
                                    "replaced.")
                         .arg(job.path, backup, error)});
                return out;
            }
            out.backup_path = backup;
        } else if (before != bytes) {
            out.replaced = before;
        }
    }
    const QString error = AtomicFile::write(job.path, bytes);
    if (!error.isEmpty()) {
        ++out.failures;
        // "Permission denied" on a file that does not exist yet means its folder
        const QString cause = QFileInfo(job.src_path).isWritable() ? error : folder_problem(job.src_path);
        out.boxes.push_back({QStringLiteral("error"), QStringLiteral("Write Error"),
                             QStringLiteral("❌ Could not write %1: %2").arg(job.path, cause)});
        return out;
    }
    return written(std::move(out), job, bytes);
}
} // namespace

bool Merge::_make_folder() {
    if (folder_made_ || src_path.isEmpty())
        return true;
    // never through a link out of the project: the files would land wherever it points
    const QString link = ProjectPaths::link_out_problem(src_path);
    folder_made_ = link.isEmpty() && QDir().mkpath(src_path);
    if (folder_made_) {
        // what a merge killed while writing left behind
        QStringList files{QLatin1String(DIGEST_FILE)};
        for (const QString& title : module_name)
            files << title + QStringLiteral(".py");
        AtomicFile::remove_orphans_in(src_path, files);
        return true;
    }
    // Nothing was written yet: the run reports the folder alone, as if it had not begun.
    no_folder_ = true;
    failures_ = 1;
    counts_ = MergeCounts();
    results_.clear();
    title_warnings_.clear();
    boxes_ = {{QStringLiteral("error"), QStringLiteral("Write Error"),
               QStringLiteral("❌ No module was written: %1.").arg(link.isEmpty() ? folder_problem(src_path) : link)}};
    return false;
}

bool Merge::write_module(Stored& stored, const CodeNode& module, std::deque<Stored>& storing,
                         TaskThreads& writers) {
    const QString module_title = module.title();
    // The folder is made for the first file only: a run that writes nothing leaves none.
    QString why = ProjectPaths::title_problem(module_title);
    if (why.isEmpty() && !_make_folder())
        return false;
    const QString folder = why.isEmpty() ? _package_folder(module.package_path(), &why) : QString();
    MergedModule& result = results_[stored.result];
    if (folder.isEmpty()) {
        stored.boxes.push_back(not_written_box(module_title, why));
        return true;
    }
    // the writer checks the place first
    const QString path = ProjectPaths::module_path(folder, module_title);
    result.path = path;
    // the record names a package's files by their path below the source folder
    stored.file_name = QDir(src_path).relativeFilePath(path);
    // one file at a time for names a case-blind file system takes for the same file
    for (const Stored& s : storing)
        if (s.file_name.compare(stored.file_name, Qt::CaseInsensitive) == 0) {
            _finish_stores(storing, 0);
            break;
        }
    FileJob job{path, folder, module_title, src_path, result.text, std::nullopt, &module};
    if (const auto known = record_.digests.find(stored.file_name); known != record_.digests.end())
        job.known_digest = known->second;
    stored.outcome = writers.run([job = std::move(job)] { return store_file(job); });
    return true;
}

void Merge::_finish_stores(std::deque<Stored>& storing, size_t keep) {
    while (storing.size() > keep) {
        Stored stored = std::move(storing.front());
        storing.pop_front();
        for (MergeBox& box : stored.boxes)
            boxes_.push_back(std::move(box));
        if (!stored.outcome.valid())
            continue;
        FileOutcome out = stored.outcome.get();
        for (MergeBox& box : out.boxes)
            boxes_.push_back(std::move(box));
        failures_ += out.failures;
        MergedModule& result = results_[stored.result];
        if (out.path_refused)
            result.path = QString();
        result.backup_path = out.backup_path;
        if (!out.written)
            continue;
        result.replaced = std::move(out.replaced);
        record_.digests[stored.file_name] = out.digest;
        record_.set_items_json(stored.file_name, std::move(out.record_items));
        digests_changed_ = true;
        result.written = true;
        ++modules_processed;
        ++files_created;
        total_lines_written += line_count(result.text);
        if (written_) {
            written_(result, *stored.module);
            result.text = QString();
            result.layout = ModuleLayout();
        }
    }
}

QString Merge::_package_folder(const QString& package, QString* why) {
    const QString folder = ProjectPaths::package_folder(src_path, package, why);
    if (folder.isEmpty() || package.isEmpty())
        return folder;
    if (!QDir().mkpath(folder)) {
        *why = folder_problem(folder);
        return QString();
    }
    // made now, a link put there meanwhile is refused all the same
    return ProjectPaths::package_folder(src_path, package, why);
}

QMap<QString, int> Merge::statistics() const {
    QMap<QString, int> s;
    s.insert(QStringLiteral("modules_processed"), modules_processed);
    s.insert(QStringLiteral("files_created"), files_created);
    s.insert(QStringLiteral("total_lines_written"), total_lines_written);
    s.insert(QStringLiteral("total_lines_source"), counts_.total_lines_source);
    for (const auto& [kind, count] : counts_.kind_counts)
        s.insert(kind, count);
    return s;
}

void Merge::_show_statistics() {
    statistics_text_ = _statistics_text(nullptr);
    boxes_.push_back({QStringLiteral("info"), QStringLiteral("Merge Statistics"), statistics_text_});
}

QStringList Merge::not_merged() const {
    QStringList titles;
    if (duplicates_ || no_folder_) {
        titles = module_name;
        titles.removeDuplicates();
        return titles;
    }
    for (const MergedModule& m : results_)
        if (!m.written && !m.text.isEmpty())
            titles << m.title;
    return titles;
}

void Merge::_keep_replaced_of_failed(const CompileCheck& check) {
    QSet<QString> failed;
    for (const CompileProblem& p : check.problems)
        failed.insert(p.file);
    for (MergedModule& m : results_) {
        if (failed.contains(m.path) && !m.replaced.isEmpty()) {
            const QString backup = AtomicFile::free_backup_name(m.path);
            const QString error = AtomicFile::write_own(backup, m.replaced);
            if (error.isEmpty()) {
                m.backup_path = backup;
                m.backup_of_failed = true;
            } else {
                ++failures_;
                boxes_.insert(boxes_.end() - 1,
                              {QStringLiteral("error"), QStringLiteral("Write Error"),
                               QStringLiteral("❌ Could not keep the old %1 as %2: %3. The new file, which "
                                              "fails the check, replaced it.")
                                   .arg(m.path, backup, error)});
            }
        }
        m.replaced = QByteArray(); // only a failed file's old bytes are worth keeping
    }
}

QString Merge::unselected_tests_text(const QStringList& titles) {
    if (titles.isEmpty())
        return QString();
    return QString::fromUtf8("Test modules not merged: %1 \u2014 select them to merge")
        .arg(titles.join(QStringLiteral(", ")));
}

void Merge::apply_check(const CompileCheck& check) {
    _keep_replaced_of_failed(check);
    statistics_text_ = _statistics_text(&check);
    const bool failed = check.failed() || !not_merged().isEmpty() || failures_ > 0;
    boxes_.back().type = failed         ? QStringLiteral("error")
                         : !check.ran() ? QStringLiteral("warning")
                                        : QStringLiteral("info");
    boxes_.back().text = statistics_text_;
}

QString Merge::_statistics_text(const CompileCheck* check) const {
    QString details;
    for (const auto& [kind, count] : counts_.kind_counts) // std::map: ascending kind names
        details += QStringLiteral("• %1: %2<br>").arg(kind).arg(count);
    // Without a check the run reports what it wrote; with one, it claims success only
    // when every module was written and compiles.
    // A file that could not be written is a failure either way.
    QString headline = failures_ == 0 ? QStringLiteral("<b>✅ Merge Completed Successfully</b><br><br>")
                                      : QStringLiteral("<b>❌ Merge Completed With Errors</b><br><br>");
    QString findings;
    if (check) {
        findings = _check_findings(*check);
        const bool warned = !title_warnings_.isEmpty();
        if (check->failed() || !not_merged().isEmpty() || failures_ > 0)
            headline = QStringLiteral("<b>❌ Merge Completed With Errors</b><br><br>");
        else if (!check->ran())
            headline = QStringLiteral("<b>⚠️ Merge Completed, Not Checked</b><br><br>");
        else if (warned)
            headline = QStringLiteral("<b>⚠️ Merge Completed With Warnings</b><br><br>");
    }
    QStringList lines{
        headline,
        QStringLiteral("<b>Mode:</b> %1<br>")
            .arg(doc ? QStringLiteral("with Docstrings") : QStringLiteral("without Docstrings")),
        QStringLiteral("<hr>"),
        QStringLiteral("<b>📊 General Statistics:</b><br>"),
        QStringLiteral("• Modules Processed: %1<br>").arg(modules_processed),
        QStringLiteral("• Files Created: %1<br>").arg(files_created),
        QStringLiteral("• Total Lines Written: %1<br>").arg(total_lines_written),
        QStringLiteral("• Total Lines in Source Code: %1<br>").arg(counts_.total_lines_source),
        QStringLiteral("<hr>"),
        QStringLiteral("<b>📋 Detailed Item Breakdown:</b><br>"),
        details,
    };
    if (!findings.isEmpty())
        lines << findings;
    if (!unselected_tests_.isEmpty())
        lines << QStringLiteral("<hr>")
              << QStringLiteral("<b>🧪 %1</b><br>")
                     .arg(unselected_tests_text(unselected_tests_).toHtmlEscaped());
    QString kept, kept_failed;
    for (const MergedModule& m : results_)
        if (!m.backup_path.isEmpty())
            (m.backup_of_failed ? kept_failed : kept) +=
                QStringLiteral("• %1 → %2<br>")
                    .arg(QFileInfo(m.path).fileName().toHtmlEscaped(),
                         QFileInfo(m.backup_path).fileName().toHtmlEscaped());
    if (!kept.isEmpty())
        lines << QStringLiteral("<hr>") << QStringLiteral("<b>💾 Edited Files Kept as Backups:</b><br>")
              << kept;
    if (!kept_failed.isEmpty())
        lines << QStringLiteral("<hr>")
              << QStringLiteral("<b>💾 Files Replaced by Ones That Fail, Kept as Backups:</b><br>")
              << kept_failed;
    lines << QStringLiteral("<hr>") << QStringLiteral("<b>📁 Output Path:</b><br>")
          << QStringLiteral("<code>%1</code>").arg(src_path);
    const QString lead = QStringLiteral("\n        ");
    return lead + lines.join(lead) + lead;
}

QString Merge::_check_findings(const CompileCheck& check) const {
    QStringList out;
    const auto section = [&out](const QString& heading, const QString& entries) {
        if (!entries.isEmpty())
            out << QStringLiteral("<hr>") << heading << entries;
    };
    QString skipped;
    for (const QString& title : not_merged())
        skipped += QStringLiteral("• %1<br>").arg(title.toHtmlEscaped());
    section(QStringLiteral("<b>❌ Modules Not Merged:</b><br>"), skipped);
    QString errors, import_errors, warnings;
    for (const QString& w : title_warnings_)
        warnings += QStringLiteral("• %1<br>").arg(w.toHtmlEscaped());
    for (const CompileProblem& p : check.problems) {
        const QString entry = QStringLiteral("• %1:%2: %3: %4<br>")
                                  .arg(QFileInfo(p.file).fileName().toHtmlEscaped())
                                  .arg(p.line)
                                  .arg(CompileCheck::describe(p).toHtmlEscaped(), p.message.toHtmlEscaped());
        (p.on_import ? import_errors : errors) += entry;
    }
    section(QStringLiteral("<b>❌ Files That Do Not Compile:</b><br>"), errors);
    section(QStringLiteral("<b>❌ Modules Whose Import Fails:</b><br>"), import_errors);
    section(QStringLiteral("<b>⚠️ Warnings:</b><br>"), warnings);
    if (!check.ran())
        section(QStringLiteral("<b>⚠️ Compile Check:</b><br>"),
                QStringLiteral("The merged files were not compiled: %1.<br>")
                    .arg(check.unavailable.toHtmlEscaped()));
    return out.join(QStringLiteral("\n        "));
}

// Only "question" returns the user's answer, true for Yes; other types return true. A type it does
// not know is shown as information.
bool Merge::show_message_dialog(const QString& title, const QString& message, const QString& type,
                                const QString& detailed, QWidget* parent) {
    if (!parent)
        parent = QApplication::activeWindow();
    const QString text = detailed.isEmpty() ? message : message + QStringLiteral("\n\n") + detailed;
    if (type == QLatin1String("question"))
        return dialogs().question(parent, title, text) == QMessageBox::Yes;
    if (type == QLatin1String("error"))
        dialogs().critical(parent, title, text);
    else if (type == QLatin1String("warning"))
        dialogs().warning(parent, title, text);
    else
        dialogs().information(parent, title, text);
    return true;
}

void Merge::show_boxes(const std::vector<MergeBox>& boxes, QWidget* parent) {
    for (const MergeBox& box : boxes)
        show_message_dialog(box.title, box.text, box.type, QString(), parent);
}
