#pragma once

#include "codegen/CodeNode.h"
#include "codegen/MergeRecord.h"
#include "codegen/ModuleLayout.h"
#include "codegen/ModuleText.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <vector>

class CompileCheck;
class TaskThreads;
class QWidget;

// What became of one module of the run.
struct MergedModule {
    QString title;
    QString path; // the module file; "" when the title was refused
    QString text; // the text built for it (empty when its code is empty)
    bool written = false;
    bool refused = false;          // an item had no signature or a NUL character
    QString backup_path;           // where the hand-edited old content was kept, or ""
    bool backup_of_failed = false; // kept because the new file failed the compile check
    ModuleLayout layout;           // where each line of `text` came from
    // The bytes the file held before this run replaced them, until the compile check has
    // answered: a file that fails it leaves them as a backup. Empty when nothing changed
    // or they were kept as a backup already.
    QByteArray replaced;
};

// One merge run: writes one file per module (its title plus ".py") into the source
// folder and reports in plain data (MergeBox list; the last box of a run is always the
// "Merge Statistics" box). The whole run happens in the constructor.
//
// A module of a package ("package_path" a/b) goes to a/b/<title>.py below the source folder.
//
// Hand edits are never lost. Beside the modules the run keeps DIGEST_FILE, a map of
// module file path below the source folder to the SHA-256 of the bytes the last merge
// wrote there. It lives
// in the source folder, not in "__oopcache__", because the cache folder is removed
// whenever the program closes. When a module file exists and its bytes differ both
// from that digest (or no digest is known) and from the new text, its old content is
// first saved as "<title>.py.<yyyyMMdd-HHmmss>.bak" beside it, and the statistics
// box lists the backup.
// The record also keeps the text of each item written (MergeRecord), which tells sync
// which side changed an item since.
class Merge {
public:
    static constexpr const char* DIGEST_FILE = MergeRecord::FILE_NAME;

    // Called with each module (and its tree) right after its file is written. The run
    // then streams: it keeps neither text nor layout of a written module after that call.
    using Written = std::function<void(const MergedModule&, const CodeNode&)>;

    // `modules` are the module trees to write, in order; `doc` selects the merge with
    // docstrings. The folder is created with the first file written (a run that writes
    // nothing leaves none behind). The texts are built on `threads` threads (0: as the
    // size of the run asks, see ModuleTexts) and written in module order.
    Merge(const std::vector<const CodeNode*>& modules, const QString& src_path, bool doc,
          Written written = {}, int threads = 0);

    const std::vector<MergeBox>& boxes() const { return boxes_; }
    const std::vector<MergedModule>& results() const { return results_; }
    // The four general counters and one counter per kind met.
    QMap<QString, int> statistics() const;
    const QString& statistics_text() const { return statistics_text_; }
    // The titles of the modules that were to be written and were not (a duplicate
    // title, an item without signature, a refused title, a failed write).
    QStringList not_merged() const;
    // Problems while writing: a module, its backup or the digest file not written.
    int failures() const { return failures_; }
    // Warnings about module titles that Python cannot import.
    const QStringList& title_warnings() const { return title_warnings_; }
    // Rewrites the statistics box with the result of the compile check of the written
    // files: it claims success only when every module was written and compiles. The old
    // content of a file that fails the check is kept as a backup first.
    void apply_check(const CompileCheck& check);
    // The test modules that a merge of every module leaves out, for the statistics box.
    void note_unselected_tests(const QStringList& titles) { unselected_tests_ = titles; }
    // "Test modules not merged: TITLES — select them to merge", or "" without any.
    static QString unselected_tests_text(const QStringList& titles);

    // The titles that occur more than once, each once, in order of first repetition.
    static QStringList find_duplicates(const QStringList& titles);
    // The text of one module file, without writing; `boxes` receives the "No Signature"
    // errors, `missing_signature` tells whether there was one.
    static QString module_text(const CodeNode& module, bool doc, std::vector<MergeBox>* boxes = nullptr,
                               bool* missing_signature = nullptr);

    // The files' present bytes count as merged: their hand edits are in the design now,
    // so the next merge keeps no backup of them.
    // "" on success, else why the record could not be written.
    static QString adopt_files(const QString& src_path, const QStringList& paths);

    // Shows one box through the dialog interface; "question" asks Yes/No and yields
    // true for Yes, every other type yields true. `detailed` is appended to the text.
    static bool show_message_dialog(const QString& title, const QString& message, const QString& type,
                                    const QString& detailed = QString(), QWidget* parent = nullptr);
    // Shows every box of `boxes` in order.
    static void show_boxes(const std::vector<MergeBox>& boxes, QWidget* parent = nullptr);

    // What writing one module file came to.
    struct FileOutcome {
        std::vector<MergeBox> boxes;
        int failures = 0;
        bool written = false;
        QString digest;
        QString backup_path;
        QByteArray replaced; // the old bytes, when they differ and no backup was kept
        std::string record_items; // the module's items as the merge record keeps them
    };

private:
    // A module whose file may still be being written, with the boxes of its run.
    struct Stored {
        size_t result = 0;
        const CodeNode* module = nullptr;
        std::vector<MergeBox> boxes;
        QString file_name;
        std::future<FileOutcome> outcome;
    };
    void module_extract(const std::vector<const CodeNode*>& modules, int threads);
    // False when the source folder could not be made (the run then ends).
    bool write_module(Stored& stored, const CodeNode& module, std::deque<Stored>& storing, TaskThreads& writers);
    // The folder of a package's modules, made when missing; "" with `why` set when refused.
    QString _package_folder(const QString& package, QString* why);
    bool _make_folder();
    // Takes in the written files, oldest first, until at most `keep` are under way.
    void _finish_stores(std::deque<Stored>& storing, size_t keep);
    void _show_statistics();
    QString _statistics_text(const CompileCheck* check) const;
    QString _digest_path() const;
    void _read_digests();
    void _write_digests();
    QString _check_findings(const CompileCheck& check) const;
    void _keep_replaced_of_failed(const CompileCheck& check);

    QStringList module_name;
    QString src_path;
    bool doc;
    MergeCounts counts_;
    int modules_processed = 0;
    int files_created = 0;
    int total_lines_written = 0;
    std::vector<MergeBox> boxes_;
    std::vector<MergedModule> results_;
    QString statistics_text_;
    QStringList title_warnings_;
    bool duplicates_ = false;
    bool no_folder_ = false;   // the target folder could not be made
    bool folder_made_ = false; // made (or found) for the first file
    MergeRecord record_;       // loaded once per run
    bool digests_changed_ = false;
    QString digest_problem_; // why the digest file is refused, or ""
    int failures_ = 0;       // files that could not be written (or read before replacing)
    Written written_;
    QStringList unselected_tests_;
};
