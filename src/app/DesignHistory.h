#pragma once

#include "app/DesignShadow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class DesignScene;
class QTimer;
class QUndoStack;
class QWidget;

// Undo and redo of every change to one open design. Each step keeps the records that the
// change replaced and those it put in their place; undo and redo put only those back, so
// the records come back byte for byte.
//
// Steps are found, not announced: at each checkpoint (after an input event or a bus
// message, and before the next press) the design is held against the history's picture of
// it, and a difference becomes a step whose text names the change. A change made by any
// command, menu, key, editor or dock is therefore covered without each keeping its own
// record.
class DesignHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int max_steps = 200;
    static constexpr int IDLE_MS = 300;

    // `window` is where input counts (events of other top-level windows, such as code
    // editors being typed in, do not make checkpoints; their saves arrive over the bus).
    DesignHistory(DesignScene* scene, QWidget* window, QObject* parent = nullptr);
    ~DesignHistory() override;

    QUndoStack* stack() const { return stack_; }
    // Takes the current design as the base: nothing before it can be undone. `saved`: the
    // base is the design in the file.
    void reset(bool saved = false);
    // Compares the design with the last checkpoint and records a step when it changed.
    void checkpoint();
    // The design as it is now becomes the picture without a step: what changed since the
    // last checkpoint is not the user's change (folds opened to show search hits).
    void absorb();
    // A deletion record is about to be carried out: earlier changes become their own step,
    // and the coming one carries the record (its "desc" is the step's text).
    void note_deletion(const nlohmann::ordered_json& record);
    // The deletion record of the newest step, when that step is a deletion.
    std::optional<nlohmann::ordered_json> newest_deletion() const;
    bool undo();
    bool redo();

    // The design as it is now is the one in its file (opened or saved): undoing or redoing
    // back to here is back to the saved design.
    void mark_saved();
    // The design differs from any file (recovered work): no step is the saved one.
    void mark_unsaved();
    // True while the design is the saved one. Records nothing: the autosave asks in the
    // middle of a drag too.
    bool at_saved_design() const;
    // The project writer's digest of the design the history was last reset to as saved (an
    // opened file), taken only once asked for or before the first change; "" once a save
    // or recovered work stands in its place.
    QString saved_digest();

    // The step text for the change between two documents of changed records.
    static QString describe(const nlohmann::ordered_json& before, const nlohmann::ordered_json& after);

    // Carries a step out on the scene (forward: redo).
    void _apply(const DesignChange& change, bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _schedule();
    // The picture is about to take a change: its digest is the saved design's, if wanted.
    void _keep_saved_digest();
    // Before step `index` runs (forward: redo), the editors of the items it takes away are
    // closed through their own question; false when one of them was cancelled.
    bool _settle_editors(int index, bool forward);
    // Code that an editor saved while it was being settled belongs to the design at the
    // current position: the steps on either side take it, so no redo or undo loses it.
    void _fold_into_position();

    QPointer<DesignScene> scene_;
    QPointer<QWidget> window_;
    QUndoStack* stack_;
    DesignShadow shadow_;
    std::optional<nlohmann::ordered_json> pending_deletion_;
    bool dirty_ = false;
    QTimer* idle_ = nullptr;
    bool restoring_ = false;
    bool base_is_saved_ = false;
    std::optional<QString> saved_digest_;
};
