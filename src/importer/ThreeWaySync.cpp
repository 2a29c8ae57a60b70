/*
 * Decides for each difference between the design and a merged file which side has moved since the
 * last merge, by holding both against the code recorded then. The constructor indexes the design
 * by identifier and judges each change once; the entries keep the verdict, and the summaries and
 * filters only read it. A difference that one side alone does not explain is a conflict. Once the
 * user has chosen, record_taken writes the taken changes into the record, so that the next
 * comparison starts from them.
 */
#include "importer/ThreeWaySync.h"

#include "core/AtomicFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
using Side = ThreeWaySync::Side;

// Both texts are brought into the merge's own form first, so that differences the merge makes by
// itself, such as trimmed code, do not count as edits.
bool same(const QString& a, const QString& b, const QString& kind) {
    return DesignSync::merged_form(a, kind) == DesignSync::merged_form(b, kind);
}

// Removes an item and everything recorded below it.
void erase_subtree(std::map<QString, MergeRecord::Text>& items, const QString& id) {
    // The list grows while it is walked, hence the index instead of an iterator. Children are
    // gathered by reading the map and erased only when their own turn comes, so the inner loop
    // never loses the element it stands on.
    QStringList doomed{id};
    for (qsizetype i = 0; i < doomed.size(); ++i) {
        items.erase(doomed[i]);
        for (const auto& [child, text] : items)
            if (text.parent_id == doomed[i])
                doomed << child;
    }
}

bool same_change(const DesignSync::Change& a, const DesignSync::Change& b) {
    // Only what names the change is compared, not its code. An added item has no identifier of its
    // own here, so its parent and title have to tell it from the others.
    return a.kind == b.kind && a.module == b.module && a.item_id == b.item_id && a.parent_id == b.parent_id &&
           a.title == b.title;
}

void add_subtree(std::map<QString, MergeRecord::Text>& items, const CodeNode& node,
                 const QString& parent_id) {
    // Only a text without a parent is hung under `parent_id`. The others keep their links to each
    // other, which erase_subtree needs to find them again.
    for (auto& [id, text] : MergeRecord::texts_of(node)) {
        if (text.parent_id.isEmpty())
            text.parent_id = parent_id;
        items[id] = std::move(text);
    }
}

// The index holds pointers into the caller's trees, so these must not move or change while it is
// in use.
void index(const CodeNode& node, QHash<QString, const CodeNode*>& out) {
    out.insert(node.item_id(), &node);
    for (const CodeNode& child : node.children)
        index(child, out);
}
} // namespace

ThreeWaySync::ThreeWaySync(const std::vector<DesignSync::Change>& changes, const MergeRecord& record,
                           const std::vector<const CodeNode*>& modules) {
    // The index has to be complete before the first change is judged, because _judge asks it
    // whether an item still exists and what lies under it.
    for (const CodeNode* m : modules)
        if (m)
            index(*m, design_);
    entries.reserve(changes.size());
    for (const DesignSync::Change& c : changes) {
        Entry e;
        e.change = c;
        // record_taken compares this name with paths relative to the source folder, so both must
        // be spelled alike.
        e.file = c.module + QStringLiteral(".py");
        _judge(e, record);
        entries.push_back(std::move(e));
    }
}

// Looks at what lies under the item, not at the item itself, whose code the caller compares. A
// child without a record was added since and one with other code was edited; either makes the
// answer false. An item the design does not hold has nothing below it to lose.
bool ThreeWaySync::_as_merged(const QString& id, const std::map<QString, MergeRecord::Text>& merged) const {
    const CodeNode* node = design_.value(id);
    if (!node)
        return true;
    for (const CodeNode& child : node->children) {
        if (child.suppressed())
            continue; // never written, never removed by the file
        const auto it = merged.find(child.item_id());
        if (it == merged.end() || !same(child.code(), it->second.code, child.item_type()) ||
            !_as_merged(child.item_id(), merged))
            return false;
    }
    return true;
}

void ThreeWaySync::_judge(Entry& e, const MergeRecord& record) const {
    using Kind = DesignSync::Change::Kind;
    const DesignSync::Change& c = e.change;
    const auto file = record.texts.find(e.file);
    const bool file_known = file != record.texts.end();
    const MergeRecord::Text* merged = nullptr;
    // An added item has no identifier to look up, so it is matched by parent and title further
    // down.
    if (file_known && c.kind != Kind::Added)
        if (const auto it = file->second.find(c.item_id); it != file->second.end())
            merged = &it->second;
    if (file_known && c.kind == Kind::Added)
        // an item the merge wrote there that the design no longer has: deleted since
        for (const auto& [id, text] : file->second)
            if (text.parent_id == c.parent_id && text.title == c.added.title() && !design_.contains(id)) {
                merged = &text;
                break;
            }
    e.known = merged != nullptr;
    if (merged)
        e.merged = merged->code;
    switch (c.kind) {
    case Kind::Changed:
        // The side that still equals the record has not moved, so the other one made the change.
        // With "return 1" recorded, design 1 and file 2 gives File, design 3 and file 1 gives
        // Design, design 3 and file 2 gives Both.
        e.side = !merged                                       ? Side::Both
                 : same(c.old_code, merged->code, c.item_type) ? Side::File
                 : same(c.new_code, merged->code, c.item_type) ? Side::Design
                                                               : Side::Both;
        break;
    case Kind::Removed:
        // not written by the last merge: added to the design since; removed with an item
        // edited or added under it since, that edit would go too
        e.side = !file_known ? Side::Both
                 : !merged   ? Side::Design
                 : same(c.old_code, merged->code, c.item_type) && _as_merged(c.item_id, file->second)
                     ? Side::File
                     : Side::Both;
        break;
    case Kind::Added:
        // Without a match in the record the item is simply new in the file. With one, the design
        // has deleted it, and the question is only whether the file has edited it since.
        e.side = !merged                                       ? Side::File
                 : same(c.new_code, merged->code, c.item_type) ? Side::Design
                                                               : Side::Both;
        break;
    }
}

QString ThreeWaySync::Entry::summary() const {
    using Kind = DesignSync::Change::Kind;
    const QString what = change.summary();
    switch (side) {
    case Side::File:
        return QStringLiteral("taken: ") + what;
    case Side::Design:
        return QStringLiteral("kept: ") + what +
               (change.kind == Kind::Added ? QStringLiteral(" (deleted from the design since the last merge)")
                : change.kind == Kind::Removed
                    ? QStringLiteral(" (added to the design since the last merge)")
                    : QStringLiteral(" (edited in the design since the last merge)"));
    case Side::Both:
        // Without a record only a changed or removed item can end up here, as _judge gives an
        // added one to the file.
        return QStringLiteral("conflict: ") + what +
               (!known ? QStringLiteral(" (the last merge left no record of it)")
                : change.kind == Kind::Added
                    ? QStringLiteral(" (deleted from the design, edited in the file)")
                : change.kind == Kind::Removed
                    ? QStringLiteral(" (edited in the design, deleted from the file)")
                    : QStringLiteral(" (edited in the design and in the file)"));
    }
    return what;
}

QString ThreeWaySync::Entry::design_text() const {
    // An added item has no design side and, in file_text, a removed one has no file side, whatever
    // the change's code fields hold.
    return change.kind == DesignSync::Change::Kind::Added ? QString() : change.old_code;
}

QString ThreeWaySync::Entry::file_text() const {
    return change.kind == DesignSync::Change::Kind::Removed ? QString() : change.new_code;
}

// The order of the entries is kept, because the position of an added item counts on the changes
// before it.
std::vector<DesignSync::Change> ThreeWaySync::changes_on(Side side) const {
    std::vector<DesignSync::Change> out;
    for (const Entry& e : entries)
        if (e.side == side)
            out.push_back(e.change);
    return out;
}

int ThreeWaySync::count(Side side) const {
    return int(
        std::count_if(entries.begin(), entries.end(), [side](const Entry& e) { return e.side == side; }));
}

QString ThreeWaySync::record_taken(const QString& src_path, const std::vector<DesignSync::Change>& taken,
                                   const std::vector<Entry>& entries, const QStringList& files) {
    using Kind = DesignSync::Change::Kind;
    const QString path = MergeRecord::path_in(src_path);
    if (const QString problem = AtomicFile::own_file_problem(path); !problem.isEmpty())
        return problem;
    MergeRecord record = MergeRecord::read(path);
    // a file with a difference not taken keeps it: the next merge backs the file up
    QSet<QString> unsettled;
    // Entries on the design's side do not hold a file back: there the file has nothing newer than
    // the last merge, so writing over it loses no hand edit.
    for (const Entry& e : entries)
        if (e.side != Side::Design &&
            std::none_of(taken.begin(), taken.end(),
                         [&e](const DesignSync::Change& c) { return same_change(c, e.change); }))
            unsettled.insert(e.file);
    for (const DesignSync::Change& c : taken) {
        auto& items = record.texts[c.module + QStringLiteral(".py")];
        if (c.kind == Kind::Changed)
            items[c.item_id].code = c.new_code;
        else if (c.kind == Kind::Added)
            add_subtree(items, c.added, c.parent_id);
        else
            erase_subtree(items, c.item_id);
    }
    for (const QString& name : files) {
        // a package's module is recorded by its path below the source folder
        const QString file_name = QDir(src_path).relativeFilePath(name);
        if (unsettled.contains(file_name))
            continue;
        QFile f(name);
        // The digest is taken from the file as it now stands, which marks its content as known. A
        // file that cannot be opened keeps the digest it had.
        if (f.open(QIODevice::ReadOnly))
            record.digests[file_name] = MergeRecord::digest_of(f.readAll());
    }
    // Everything so far has changed only the copy in memory, so the record on disk is written
    // once, with all taken changes together.
    return AtomicFile::write_own(path, record.text());
}

// Writes the given bytes under a free name beside the project file, which is itself neither read
// nor changed. `backup` may be null and is set only on success, when the returned error is empty.
QString ThreeWaySync::back_up_design(const QString& project_file, const QByteArray& bytes, QString* backup) {
    const QString path = AtomicFile::free_backup_name(QFileInfo(project_file).absoluteFilePath());
    const QString error = AtomicFile::write_own(path, bytes);
    if (error.isEmpty() && backup)
        *backup = path;
    return error;
}
