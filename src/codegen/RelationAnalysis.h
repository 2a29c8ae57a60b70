#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One code item as the relation analysis sees it, in scene order.
struct RelationItem {
    QString item_id;
    QString item_type;
    QString title;
    QString module_id;
    QString code;
    int parent = -1;           // index in the item list, -1 for a root
    std::vector<int> children; // indexes, in sibling order
    QString package_path;      // a module's package folder ("a/b"), "" for none
};

// What the syntax tree of one code text tells: from-imports (imported name -> module
// text, in the order the names were first met) and the names bound to calls of plain
// names (target -> called name; attributes of self apart).
struct SyntaxReading {
    bool parsed = false;
    std::vector<std::pair<QString, QString>> imports;
    QHash<QString, QString> assign_plain;
    QHash<QString, QString> assign_self;
};

// Reads a batch of (identifier, code text) pairs, one reading per pair in that order.
// Sets `error` (and returns empty readings) when no reader is at hand at all.
using SyntaxReader = std::function<std::vector<SyntaxReading>(
    const std::vector<std::pair<QString, QString>>& texts, QString* error)>;

struct RelationPlanEntry {
    QString key;
    QString output;
    QStringList inputs;
    QStringList used;
};

struct RelationMarker {
    int item = -1;     // index in the item list
    QString direction; // "output" or "input"
    QString label;
};

struct RelationResult {
    std::vector<RelationPlanEntry> plan;
    std::vector<RelationMarker> markers;
    QStringList item_keys;          // per item
    QHash<QString, QString> labels; // item key -> label
    QHash<QString, QStringList> usage;
    QString status;       // "" when the run has nothing to say
    QString reader_error; // why the syntax readings were missing, "" when they were had
};

// Finds which callable items use which, and plans the lettered markers for them.
// Plain data in, plain data out: the scene side applies the markers.
//
// run() asks its reader whenever readings are missing. A caller that reads elsewhere (the
// helper is asked from the GUI thread while the work runs on a worker thread) drives the
// same run in steps: step() goes as far as it can and returns the texts whose readings it
// needs next, supply() hands them in, and once step() returns nothing, result() is ready.
class RelationAnalysis {
public:
    using Texts = std::vector<std::pair<QString, QString>>; // (identifier, code text)

    // `source_folder`: where merged module files are ("" when the project has no file).
    RelationAnalysis(std::vector<RelationItem> items, QString source_folder, SyntaxReader reader = {});

    // `selected`: index of the first selected code item, -1 for none.
    RelationResult run(int selected);

    Texts step();
    // `readings` in the order of `texts`; `error` says why there are none.
    void supply(const Texts& texts, const std::vector<SyntaxReading>& readings, const QString& error);
    RelationResult result(int selected) const;
    // Raised from another thread, the remaining steps return at once (the run is abandoned).
    void set_stop_flag(std::shared_ptr<const std::atomic_bool> stop) { stop_ = std::move(stop); }

    static QString module_letter(int position);
    static QString remove_comments_and_docstrings(const QString& code);
    static QString remove_inline_comment(const QString& line);
    static bool is_callable_kind(const QString& kind);
    static bool is_class_kind(const QString& kind);

private:
    struct ModuleCode {
        QString text;
        bool merged = false;
    };

    QString _item_key(int index) const;
    ModuleCode _module_code(int module) const;
    QString _first_key_ending_with(const QString& name) const;
    // Sets `incomplete` when a reading it needs is not had yet (it is asked for then).
    QStringList _resolve_duplicate(const QString& line, const QString& called, const QString& module_id,
                                   bool* incomplete);
    QString _class_code(const QString& module_id, const ModuleCode& module, const QString& cls);
    void _label();
    void _ask(const QString& identifier, const QString& code);
    // Finds the uses of the waiting items; those that still miss a reading wait on.
    void _find_uses();
    bool _stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    std::vector<RelationItem> items_;
    QString source_folder_;
    SyntaxReader reader_;
    std::shared_ptr<const std::atomic_bool> stop_;

    QHash<QString, QString> module_letter_;          // module id -> letter
    QHash<QString, int> module_index_;               // module id -> item index (first)
    // first module of a title, and of a dotted package name ("a.b.title") -> its letter
    QHash<QString, QString> letter_of_module_title_;
    QHash<QString, ModuleCode> module_code_;
    QHash<QString, QString> labels_; // key -> label
    QStringList key_order_;
    QHash<QString, QString> key_of_label_;
    QHash<QString, QString> first_key_by_suffix_;
    QSet<QString> duplicate_names_;
    QStringList item_keys_; // per item

    QHash<QString, SyntaxReading> readings_;       // identifier + '\n' + code -> reading
    QHash<QString, SyntaxReading> module_reading_; // module id -> reading of its code
    QHash<QString, QString> class_item_code_;      // title -> code of the first class item
    QHash<QString, QString> class_code_;           // module id + '\n' + class -> class code
    QString reader_error_;

    // the run's progress
    bool labelled_ = false;
    Texts module_batch_;
    bool modules_read_ = false;
    Texts missing_; // readings asked for and not had yet
    QSet<QString> missing_keys_;
    std::vector<int> waiting_;      // callable items whose uses are still to be found
    std::vector<QStringList> used_; // per item: labels of what it uses, in order of first use
};
