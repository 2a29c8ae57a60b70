#include "app/DesignHistory.h"

#include "app/ProjectLoader.h"
#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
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

#include <algorithm>
#include <vector>

using nlohmann::ordered_json;

namespace {
// The part of one array that a change replaced: everything outside [start, start + size)
// is equal before and after, so a step keeps only the middle (a step holding two whole
// documents of a large design would run out of memory long before the history is full).
struct ArraySlice {
    std::size_t start = 0;
    ordered_json before = ordered_json::array();
    ordered_json after = ordered_json::array();

    static ArraySlice between(const ordered_json& a, const ordered_json& b) {
        ArraySlice slice;
        const std::size_t n = a.size(), m = b.size();
        std::size_t prefix = 0;
        while (prefix < n && prefix < m && a[prefix] == b[prefix])
            ++prefix;
        std::size_t suffix = 0;
        while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix])
            ++suffix;
        slice.start = prefix;
        for (std::size_t i = prefix; i < n - suffix; ++i)
            slice.before.push_back(a[i]);
        for (std::size_t i = prefix; i < m - suffix; ++i)
            slice.after.push_back(b[i]);
        return slice;
    }
    // `array` shows `from`; afterwards it shows `to`.
    static void replace(ordered_json& array, std::size_t start, const ordered_json& from,
                        const ordered_json& to) {
        if (!array.is_array())
            array = ordered_json::array();
        const std::size_t begin = std::min(start, array.size());
        const std::size_t end = std::min(begin + from.size(), array.size());
        ordered_json out = ordered_json::array();
        for (std::size_t i = 0; i < begin; ++i)
            out.push_back(std::move(array[i]));
        for (const auto& r : to)
            out.push_back(r);
        for (std::size_t i = end; i < array.size(); ++i)
            out.push_back(std::move(array[i]));
        array = std::move(out);
    }
};

// One change of the design: the changed middles of its item and connection lists.
class DesignStepCommand : public QUndoCommand {
public:
    DesignStepCommand(DesignHistory* history, const ordered_json& before, const ordered_json& after,
                      const QString& text, std::optional<ordered_json> deletion)
        : QUndoCommand(text), history_(history), deletion_(std::move(deletion)) {
        for (const char* key : KEYS)
            slices_.push_back(ArraySlice::between(before.value(key, ordered_json::array()),
                                                  after.value(key, ordered_json::array())));
    }
    void undo() override { _apply(false); }
    void redo() override {
        // pushed after the change was made: the first redo has nothing to do
        if (first_) {
            first_ = false;
            return;
        }
        _apply(true);
    }
    const std::optional<ordered_json>& deletion() const { return deletion_; }

private:
    static constexpr const char* KEYS[] = {"items", "connections_list"};

    void _apply(bool forward) {
        ordered_json document = history_->current_document();
        for (std::size_t i = 0; i < slices_.size(); ++i) {
            const ArraySlice& slice = slices_[i];
            ArraySlice::replace(document[KEYS[i]], slice.start, forward ? slice.before : slice.after,
                                forward ? slice.after : slice.before);
        }
        history_->_restore(document);
    }

    DesignHistory* history_;
    std::vector<ArraySlice> slices_;
    std::optional<ordered_json> deletion_;
    bool first_ = true;
};

QString text_of(const ordered_json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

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

ordered_json DesignHistory::_snapshot() const {
    if (!scene_)
        return ordered_json::object();
    scene_->sync_dict_from_scene();
    ordered_json doc = ordered_json::object();
    doc["items"] = scene_->project_dict.value("items", ordered_json::array());
    doc["connections_list"] = scene_->project_dict.value("connections_list", ordered_json::array());
    return doc;
}

void DesignHistory::reset() {
    stack_->clear();
    pending_deletion_.reset();
    last_ = _snapshot();
    dirty_ = false;
}

void DesignHistory::checkpoint() {
    dirty_ = false;
    if (restoring_ || !scene_)
        return;
    ordered_json now = _snapshot();
    if (now == last_)
        return;
    QString text = describe(last_, now);
    std::optional<ordered_json> deletion = std::move(pending_deletion_);
    pending_deletion_.reset();
    if (deletion && !text_of(*deletion, "desc").isEmpty())
        text = text_of(*deletion, "desc");
    auto* step = new DesignStepCommand(this, last_, now, text, std::move(deletion));
    last_ = std::move(now);
    stack_->push(step);
}

void DesignHistory::note_deletion(const ordered_json& record) {
    checkpoint();
    pending_deletion_ = record;
}

std::optional<ordered_json> DesignHistory::newest_deletion() const {
    if (!stack_->canUndo())
        return std::nullopt;
    const auto* step = dynamic_cast<const DesignStepCommand*>(stack_->command(stack_->index() - 1));
    return step ? step->deletion() : std::nullopt;
}

bool DesignHistory::undo() {
    checkpoint(); // a change not yet recorded is the newest step
    if (!stack_->canUndo())
        return false;
    stack_->undo();
    return true;
}

bool DesignHistory::redo() {
    checkpoint();
    if (!stack_->canRedo())
        return false;
    stack_->redo();
    return true;
}

namespace {
// The fields of an item that stays (its object lives on: windows and docks may hold it).
void take_fields(BaseItem* item, const ordered_json& record) {
    ordered_json fields = record;
    const bool folded = fields.value("is_folded", false);
    fields["is_folded"] = item->is_folded; // folding goes through the fold, which hides children
    item->apply_record(fields);
    item->set_folded_no_layout(folded);
    item->set_second_icon(item->item_lock ? "lock" : item->item_suppress ? "suppress" : QString());
    item->set_third_icon(item->item_modifire);
    item->update();
}

void reparent(BaseItem* item, BaseItem* parent) {
    BaseItem* old = item->parent_base_item();
    if (old == parent)
        return;
    const QPointF pos = item->scenePos();
    if (old) {
        old->children.removeOne(item);
        old->_mark_layout_dirty();
    }
    if (parent) {
        parent->add_child(item, false);
    } else {
        item->setParentItem(nullptr);
        item->setPos(pos);
    }
}
} // namespace

void DesignHistory::_restore(const ordered_json& document) {
    if (!scene_)
        return;
    restoring_ = true;
    DesignScene& s = *scene_;
    if (s.is_placing)
        s.cancel_placement();
    s.clearSelection();
    s.remove_all_datums();
    for (ConnectionItem* c : s.connections())
        s.remove_connection(c);

    // Items keep their objects where they can: only those the document lacks go, and only
    // those it has that are missing are built.
    const ordered_json empty = ordered_json::array();
    auto items_it = document.find("items");
    const ordered_json& records = items_it != document.end() && items_it->is_array() ? *items_it : empty;
    QSet<QString> wanted;
    for (const auto& r : records)
        wanted.insert(text_of(r, "item_id"));
    QList<BaseItem*> doomed;
    for (BaseItem* item : s.code_items())
        if (!wanted.contains(item->item_id()))
            doomed << item;
    for (BaseItem* item : doomed) // rescue what stays from under what goes
        for (BaseItem* d : item->get_all_descendants())
            if (wanted.contains(d->item_id()) && !wanted.contains(d->parent_base_item()->item_id()))
                reparent(d, nullptr);
    QList<BaseItem*> outermost; // found before anything goes: a child dies with its parent
    for (BaseItem* item : doomed) {
        BaseItem* parent = item->parent_base_item();
        if (!parent || wanted.contains(parent->item_id()))
            outermost << item;
    }
    for (BaseItem* item : outermost) {
        BaseItem* parent = item->parent_base_item();
        if (parent)
            parent->remove_child(item);
        else
            s.removeItem(item);
        delete item;
    }
    QHash<BaseItem*, QList<BaseItem*>> order; // children in the document's order
    QList<BaseItem*> touched;
    for (const auto& r : records) {
        const QString pid = text_of(r, "parent_id");
        BaseItem* parent = pid.isEmpty() ? nullptr : s.item_by_id(pid);
        BaseItem* item = s.item_by_id(text_of(r, "item_id"));
        if (!item) {
            item = s.restore_item(r, parent, false);
        } else {
            reparent(item, parent);
            take_fields(item, r);
        }
        if (!item)
            continue;
        touched << item;
        if (BaseItem* p = item->parent_base_item())
            order[p] << item;
    }
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (it.key()->children != it.value() && it.key()->children.size() == it.value().size())
            it.key()->children = it.value();
        it.key()->_mark_layout_dirty();
    }
    for (BaseItem* item : touched)
        if (!item->parent_base_item())
            item->_rebuild_tree();
    for (BaseItem* item : touched)
        item->update_path_recursive();
    s.set_scene_order(touched);
    if (auto links = document.find("connections_list"); links != document.end() && links->is_array())
        for (const auto& r : *links)
            s.restore_connection(r);
    last_ = _snapshot();
    s.refresh_graphics();
    restoring_ = false;
    get_bus().send("Canvas", "click on empty space"); // the inspector let go of a replaced item
}

void DesignHistory::_schedule() {
    // A checkpoint reads the whole design (about 0.4 s at 20,000 items): it waits for the
    // user to pause, and a press that comes first takes it before acting.
    dirty_ = true;
    idle_->start();
}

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
    for (const Change& change : CHANGES) {
        QList<const ordered_json*> hit;
        bool on = false;
        for (auto it = new_items.cbegin(); it != new_items.cend(); ++it) {
            const ordered_json& was = *old_items.value(it.key());
            const ordered_json& now = *it.value();
            auto a = was.find(change.key), b = now.find(change.key);
            const bool differs = (a == was.end()) != (b == now.end()) || (a != was.end() && *a != *b);
            if (differs) {
                hit << it.value();
                on = on || (b != now.end() && b->is_boolean() && b->get<bool>());
            }
        }
        if (!hit.isEmpty()) {
            const bool boolean = QString(change.key).startsWith("is_") ||
                                 QString(change.key).startsWith("item_l") ||
                                 QString(change.key).startsWith("item_s");
            return named(boolean && !on ? change.off : change.on, hit);
        }
    }
    QList<const ordered_json*> changed;
    bool moved_only = true;
    for (auto it = new_items.cbegin(); it != new_items.cend(); ++it) {
        ordered_json was = *old_items.value(it.key()), now = *it.value();
        if (was == now)
            continue;
        changed << it.value();
        was.erase("x"), was.erase("y"), now.erase("x"), now.erase("y");
        moved_only = moved_only && was == now;
    }
    if (!changed.isEmpty())
        return named(moved_only ? "Move" : "Edit", changed.size() == 1 ? changed : tops(changed));
    const auto links = [](const ordered_json& d) {
        return d.value("connections_list", ordered_json::array()).size();
    };
    if (links(after) > links(before))
        return "Add connection";
    if (links(after) < links(before))
        return "Delete connection";
    return "Change connections";
}
