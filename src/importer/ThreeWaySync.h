#pragma once

#include "codegen/MergeRecord.h"
#include "importer/DesignSync.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// Which side made each difference between the design and its merged files, judged by what
// the last merge wrote (the merge record): a difference made only in the file is taken
// into the design, one made only in the design is kept (the next merge writes it), and one
// made on both sides is a conflict that nothing resolves on its own. An item the record
// does not know is a conflict too, unless taking the file's side loses nothing.
class ThreeWaySync {
public:
    enum class Side {
        File,   // changed in the file only: take it
        Design, // changed in the design only: keep it
        Both,   // changed on both sides: a conflict
    };
    struct Entry {
        DesignSync::Change change;
        Side side = Side::File;
        bool known = false; // the record knows what the merge wrote for the item
        QString merged;     // what the last merge wrote, when known
        QString file;       // the module file's name
        // "taken", "kept" or "conflict", then the change's summary and why.
        QString summary() const;
        // The design's text and the file's text of the item ("" for a missing item).
        QString design_text() const;
        QString file_text() const;
    };

    // `modules`: the design's module trees the changes were found in, to tell an item
    // deleted from the design since the merge from one the file gained, and to see every
    // item that removing one would remove with it.
    ThreeWaySync(const std::vector<DesignSync::Change>& changes, const MergeRecord& record,
                 const std::vector<const CodeNode*>& modules);

    std::vector<Entry> entries;

    std::vector<DesignSync::Change> changes_on(Side side) const;
    int count(Side side) const;

    // After `taken` went into the design: the record holds their texts as merged now, and
    // every file of `files` all of whose differences were taken or kept counts as merged
    // (the next merge keeps no backup of it). "" on success, else why not.
    static QString record_taken(const QString& src_path, const std::vector<DesignSync::Change>& taken,
                                const std::vector<Entry>& entries, const QStringList& files);

    // Keeps the design as it was before sync changed it, beside the project file as
    // "<file>.<yyyyMMdd-HHmmss>.bak"; "" on success (`backup` names it), else why not.
    static QString back_up_design(const QString& project_file, const QByteArray& bytes, QString* backup);

private:
    void _judge(Entry& e, const MergeRecord& record) const;
    // Whether every item of the design's subtree `id` is as the last merge wrote it.
    bool _as_merged(const QString& id, const std::map<QString, MergeRecord::Text>& merged) const;

    QHash<QString, const CodeNode*> design_; // item id -> the design's item
};
