/*
 * Builds undo steps by comparing designs instead of recording operations. Bus messages and input
 * releases mark the design dirty and start a timer; its timeout, the next press, or an undo, redo
 * or save calls checkpoint(), which compares the scene with the picture in shadow_ and pushes the
 * difference as one command. Undo and redo pass that difference to _apply(), which writes it into
 * the scene and then refreshes the picture. restoring_ is up during that time, so the scene's own
 * messages are not taken for edits.
 */
#include "app/DesignHistory.h"

#include "app/DesignRestore.h"
#include "canvas/DesignScene.h"
#include "core/Bus.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

using nlohmann::ordered_json;

namespace {
// One change of the design: what it touched, before and after.
class DesignStepCommand : public QUndoCommand {
public:
    DesignStepCommand(DesignHistory* history, DesignChange change, const QString& text,
                      std::optional<ordered_json> deletion)
        : QUndoCommand(text), history_(history), change_(std::move(change)), deletion_(std::move(deletion)) {}
    void undo() override { history_->_apply(change_, false); }
    void redo() override {
        // pushed after the change was made: the first redo has nothing to do
        if (first_) {
            first_ = false;
            return;
        }
        history_->_apply(change_, true);
    }
    const std::optional<ordered_json>& deletion() const { return deletion_; }
    DesignChange& change() { return change_; }

private:
    // Borrowed: the stack that owns the step is a child of the history.
    DesignHistory* history_;
    DesignChange change_;
    std::optional<ordered_json> deletion_;
    bool first_ = true;
};

QString text_of(const ordered_json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The map points into `document`, which must outlive it. Records without an identifier share the
// empty key, where the last one wins.
QHash<QString, const ordered_json*> by_id(const ordered_json& document) {
    QHash<QString, const ordered_json*> out;
    if (auto items = document.find("items"); items != document.end() && items->is_array())
        for (const auto& record : *items)
            out.insert(text_of(record, "item_id"), &record);
    return out;
}

// What kind of change a changed record shows, most telling first.
struct Change {
    const char* key;
    const char* on;  // text when the field became true (or changed)
    const char* off; // text when it became false
};
// The order matters, because describe() stops at the first row that any item matches: a step that
// gives an item both a new parent_id and new code reads "Move", not "Edit code of".
const Change CHANGES[] = {
    {"parent_id", "Move", "Move"},
    {"is_folded", "Fold", "Unfold"},
    {"item_lock", "Lock", "Unlock"},
    {"item_suppress", "Suppress", "Unsuppress"},
    {"item_modifire", "Change modifier of", "Change modifier of"},
    {"code", "Edit code of", "Edit code of"},
    {"title", "Rename", "Rename"},
};

QString named(const char* verb, const QList<const ordered_json*>& records) {
    if (records.size() == 1)
        return QString("%1 %2").arg(verb, text_of(*records[0], "title"));
    return QString("%1 %2 items").arg(verb).arg(records.size());
}
} // namespace

DesignHistory::DesignHistory(DesignScene* scene, QWidget* window, QObject* parent)
    : QObject(parent), scene_(scene), window_(window), stack_(new QUndoStack(this)) {
    // QUndoStack accepts a limit only while it is empty, so this comes before any step.
    stack_->setUndoLimit(max_steps);
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(IDLE_MS);
    connect(idle_, &QTimer::timeout, this, [this] {
        if (dirty_)
            checkpoint();
    });
    qApp->installEventFilter(this);
    connect(&get_bus(), &Bus::data, this, [this](const BusMessage&) {
        if (!restoring_)
            _schedule();
    });
    reset();
}

DesignHistory::~DesignHistory() {
    qApp->removeEventFilter(this);
}

// Starts over from the scene as it stands. Edits not yet recorded go into the new picture and can
// no longer be undone.
void DesignHistory::reset(bool saved) {
    stack_->clear(); // leaves the saved point alone when there are no steps
    if (saved)
        stack_->setClean();
    else
        stack_->resetClean();
    pending_deletion_.reset();
    if (scene_)
        shadow_.capture(*scene_);
    else
        shadow_.clear();
    base_is_saved_ = saved;
    saved_digest_.reset();
    dirty_ = false;
}

void DesignHistory::checkpoint() {
    dirty_ = false;
    if (restoring_ || !scene_)
        return;
    // update() both returns the difference and moves the picture on, so a second call without an
    // edit in between finds nothing. An empty change returns before the deletion note is taken,
    // which leaves the note for the step that shows the removal.
    DesignChange change = shadow_.update(*scene_, nullptr, [this] { _keep_saved_digest(); });
    if (change.empty())
        return;
    QString text = describe(change.document(false), change.document(true));
    std::optional<ordered_json> deletion = std::move(pending_deletion_);
    // Moving from an optional leaves it engaged; without the reset the next step would carry this
    // deletion too.
    pending_deletion_.reset();
    if (deletion && !text_of(*deletion, "desc").isEmpty())
        text = text_of(*deletion, "desc");
    stack_->push(new DesignStepCommand(this, std::move(change), text, std::move(deletion)));
}

// Takes the current differences into the picture without pushing a step, so the next checkpoint
// does not report them.
void DesignHistory::absorb() {
    dirty_ = false;
    if (!restoring_ && scene_)
        shadow_.update(*scene_, nullptr, [this] { _keep_saved_digest(); });
}

void DesignHistory::mark_saved() {
    checkpoint(); // the saved design is the one the newest step leads to
    stack_->setClean();
    base_is_saved_ = false;
    saved_digest_.reset();
}

void DesignHistory::mark_unsaved() {
    stack_->resetClean();
    base_is_saved_ = false;
    saved_digest_.reset();
}

// Empty once the design has been saved or marked unsaved since reset(), or if it was not saved
// then. The digest is computed at most once per reset and must be taken before the picture moves
// on, hence the callback passed to each update.
QString DesignHistory::saved_digest() {
    if (!base_is_saved_ || !scene_)
        return {};
    // until the first change the picture is the saved design
    if (!saved_digest_)
        saved_digest_ = shadow_.digest(scene_->project_dict);
    return *saved_digest_;
}

void DesignHistory::_keep_saved_digest() {
    // only the first change away from the opened design needs it, and nothing before
    if (base_is_saved_ && !saved_digest_)
        saved_digest();
}

// A clean stack is not enough: an edit still waiting for its checkpoint is not on the stack, so
// the scene itself is compared with the picture.
bool DesignHistory::at_saved_design() const {
    return stack_->isClean() && !restoring_ && scene_ && !shadow_.differs(*scene_);
}

// To be called before the items are removed. The checkpoint turns earlier edits into a step of
// their own; after a removal it would push that removal without its record.
void DesignHistory::note_deletion(const ordered_json& record) {
    checkpoint();
    pending_deletion_ = record;
}

std::optional<ordered_json> DesignHistory::newest_deletion() const {
    if (!stack_->canUndo())
        return std::nullopt;
    // index() counts the steps in effect, so the one before it is the step that undo() would take
    // back.
    const auto* step = dynamic_cast<const DesignStepCommand*>(stack_->command(stack_->index() - 1));
    return step ? step->deletion() : std::nullopt;
}

bool DesignHistory::undo() {
    checkpoint(); // a change not yet recorded is the newest step
    if (!stack_->canUndo() || !_settle_editors(stack_->index() - 1, false))
        return false;
    stack_->undo();
    return true;
}

bool DesignHistory::redo() {
    // If this records a new change, the push drops the steps that could be redone, and redo() then
    // returns false.
    checkpoint();
    if (!stack_->canRedo() || !_settle_editors(stack_->index(), true))
        return false;
    stack_->redo();
    return true;
}

namespace {
// The stack hands out const commands; the cast lets _fold_into_position() correct recorded steps
// in place.
DesignStepCommand* step_at(QUndoStack* stack, int index) {
    if (index < 0 || index >= stack->count())
        return nullptr;
    return dynamic_cast<DesignStepCommand*>(const_cast<QUndoCommand*>(stack->command(index)));
}

DesignChange::Item* item_in(DesignStepCommand* step, const QString& id) {
    if (!step)
        return nullptr;
    for (DesignChange::Item& i : step->change().items)
        if ((i.before && i.before->item_id == id) || (i.after && i.after->item_id == id))
            return &i;
    return nullptr;
}
} // namespace

// Closes the editors of items that the coming step would take away, and returns false to call the
// step off if one stays open. Undoing an "Add", for example, has the item in `after` and none in
// `before`, so it is leaving; redoing the same step brings it in and closes nothing.
bool DesignHistory::_settle_editors(int index, bool forward) {
    DesignStepCommand* step = step_at(stack_, index);
    if (!step || !scene_ || scene_->code_editors.isEmpty())
        return true;
    QStringList leaving;
    for (const DesignChange::Item& i : step->change().items) {
        const std::optional<ItemRecord>& from = forward ? i.before : i.after;
        const std::optional<ItemRecord>& to = forward ? i.after : i.before;
        if (from && !to && scene_->code_editors.contains(from->item_id))
            leaving << from->item_id;
    }
    if (leaving.isEmpty())
        return true;
    const bool settled = scene_->close_editors_of(leaving);
    _fold_into_position(); // a Save before a Cancel was still made
    if (!settled)
        scene_->status(forward ? "Redo cancelled" : "Undo cancelled");
    return settled;
}

// Writes an editor's save into the steps around the current position instead of pushing a new one,
// which would drop the redo steps and shift the index the caller is about to use.
void DesignHistory::_fold_into_position() {
    DesignChange change = shadow_.update(*scene_, nullptr, [this] { _keep_saved_digest(); });
    dirty_ = false;
    const int here = stack_->index(), clean = stack_->cleanIndex();
    bool file_differs = false;
    for (const DesignChange::Item& saved : change.items) {
        if (!saved.before || !saved.after)
            continue; // an editor's save only changes fields of items that stay
        const QString& id = saved.after->item_id;
        // With five steps, position 3 and an item touched by steps 1 and 4, the backward search
        // corrects the `after` of step 1 and sets first to 2, and the forward search corrects the
        // `before` of step 4 and sets last to 4. Positions 2 to 4 then show the saved code. If no
        // step touches the item, the range stays 0 to the step count.
        int first = 0, last = stack_->count(); // the positions that show this item as it is now
        for (int k = here - 1; k >= 0; --k)
            if (DesignChange::Item* i = item_in(step_at(stack_, k), id)) {
                i->after = saved.after;
                first = k + 1;
                break;
            }
        for (int k = here; k < stack_->count(); ++k)
            if (DesignChange::Item* i = item_in(step_at(stack_, k), id)) {
                i->before = saved.after;
                last = k;
                break;
            }
        // A clean index of -1 means no position matches the file, and it falls outside the range
        // because first is never below 0.
        file_differs = file_differs || (clean >= first && clean <= last);
    }
    if (file_differs)
        stack_->resetClean(); // the file does not hold the saved code
}

void DesignHistory::_apply(const DesignChange& change, bool forward) {
    if (!scene_)
        return;
    // Stays up until the picture is refreshed; otherwise a checkpoint could record the restored
    // state as a new edit.
    restoring_ = true;
    const QSet<const BaseItem*> touched = DesignRestore::apply(*scene_, change, forward);
    // the picture takes what the scene shows now (a relayout may move more than was recorded)
    shadow_.update(*scene_, &touched, [this] { _keep_saved_digest(); });
    restoring_ = false;
    QStringList replaced; // items that stay, with other code or title than they had
    for (const DesignChange::Item& i : change.items)
        if (i.before && i.after && (i.before->code != i.after->code || i.before->title != i.after->title))
            replaced << i.after->item_id;
    scene_->editors_follow_items(replaced);
    get_bus().send("Canvas", "click on empty space"); // the inspector let go of a replaced item
}

void DesignHistory::_schedule() {
    // A checkpoint waits for the user to pause (a drag is one step), and a press that comes
    // first takes it before acting.
    dirty_ = true;
    // Starting a running timer restarts it, so steady input keeps putting the checkpoint off.
    idle_->start();
}

// Watches input without consuming it. The filter runs before the receiver, so a press records the
// design as it was before that press acts, while a release only schedules, since its effect is yet
// to come.
bool DesignHistory::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::KeyPress &&
        t != QEvent::KeyRelease && t != QEvent::MouseButtonDblClick)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_)
        return false;
    // input of the main window and of its menus and dialogs; a code editor's typing is not a
    // change of the design until it is saved (which the bus reports)
    QWidget* top = widget->window();
    if (top != window_ && top->parentWidget() == nullptr && !top->inherits("QMenu"))
        return false;
    if (top->inherits("CodeEditorWindow"))
        return false;
    if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::MouseButtonDblClick) {
        if (dirty_)
            checkpoint(); // what the last input did is its own step
    } else {
        _schedule();
    }
    return false;
}

QString DesignHistory::describe(const ordered_json& before, const ordered_json& after) {
    const auto old_items = by_id(before), new_items = by_id(after);
    QList<const ordered_json*> added, removed;
    for (auto it = new_items.cbegin(); it != new_items.cend(); ++it)
        if (!old_items.contains(it.key()))
            added << it.value();
    for (auto it = old_items.cbegin(); it != old_items.cend(); ++it)
        if (!new_items.contains(it.key()))
            removed << it.value();
    // Keeps the records whose parent is not in the same list, so that a subtree counts once:
    // removing a class Foo with ten methods gives 11 records but one top, and the text is "Remove
    // Foo".
    auto tops = [](const QList<const ordered_json*>& records) {
        QSet<QString> ids;
        for (const ordered_json* r : records)
            ids.insert(text_of(*r, "item_id"));
        QList<const ordered_json*> out;
        for (const ordered_json* r : records)
            if (!ids.contains(text_of(*r, "parent_id")))
                out << r;
        return out;
    };
    if (!added.isEmpty() && removed.isEmpty())
        return named("Add", tops(added));
    if (!removed.isEmpty() && added.isEmpty())
        return named("Remove", tops(removed));
    if (!added.isEmpty())
        return "Change design";
    // Nothing was added or removed from here on, so both sides hold the same identifiers and the
    // lookups in old_items cannot miss.
    for (const Change& change : CHANGES) {
        QList<const ordered_json*> hit;
        bool on = false;
        for (auto it = new_items.cbegin(); it != new_items.cend(); ++it) {
            const ordered_json& was = *old_items.value(it.key());
            const ordered_json& now = *it.value();
            auto a = was.find(change.key), b = now.find(change.key);
            // Presence is compared first, so the values are read only when both records have the
            // field; gaining or losing the field counts as a change too.
            const bool differs = (a == was.end()) != (b == now.end()) || (a != was.end() && *a != *b);
            if (differs) {
                hit << it.value();
                // One item that became true decides the wording for all: locking two items and
                // unlocking a third in one step reads "Lock 3 items".
                on = on || (b != now.end() && b->is_boolean() && b->get<bool>());
            }
        }
        if (!hit.isEmpty()) {
            // Boolean fields are recognised by prefix: is_folded, item_lock and item_suppress
            // match, item_modifire does not. A new boolean row in CHANGES needs a matching prefix,
            // or its `off` text is never used.
            const bool boolean = QString(change.key).startsWith("is_") ||
                                 QString(change.key).startsWith("item_l") ||
                                 QString(change.key).startsWith("item_s");
            return named(boolean && !on ? change.off : change.on, hit);
        }
    }
    QList<const ordered_json*> changed;
    bool moved_only = true;
    for (auto it = new_items.cbegin(); it != new_items.cend(); ++it) {
        // Copies, because x and y are erased to see whether anything else differs. One record with
        // another difference turns the whole step from "Move" into "Edit".
        ordered_json was = *old_items.value(it.key()), now = *it.value();
        if (was == now)
            continue;
        changed << it.value();
        was.erase("x"), was.erase("y"), now.erase("x"), now.erase("y");
        moved_only = moved_only && was == now;
    }
    if (!changed.isEmpty())
        return named(moved_only ? "Move" : "Edit", changed.size() == 1 ? changed : tops(changed));
    // No item record differs here, so the number of connections on each side picks the text.
    const auto links = [](const ordered_json& d) {
        return d.value("connections_list", ordered_json::array()).size();
    };
    if (links(after) > links(before))
        return "Add connection";
    if (links(after) < links(before))
        return "Delete connection";
    return "Change connections";
}
