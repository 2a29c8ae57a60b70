#pragma once

#include <QList>

#include <functional>
#include <optional>

class BaseItem;
class DesignScene;

// Folding commands over a scene: the selection's items, every item, or the class level;
// and the folds that open above items that are to be seen. Each touched tree is laid out
// once, not once per fold.
class SceneFolding {
public:
    static void fold_selected(DesignScene& scene);
    static void unfold_selected(DesignScene& scene);
    static void toggle_fold_selected(DesignScene& scene);
    static void fold_all(DesignScene& scene);
    static void unfold_all(DesignScene& scene);
    // Opens the modules and folds every class.
    static void fold_to_class_level(DesignScene& scene);
    static void unfold_parents(BaseItem* item);
    static void unfold_parents_of(DesignScene& scene, const QList<BaseItem*>& items);

private:
    static QList<BaseItem*> selected_code_items(const DesignScene& scene);
    // Lays out each named tree once.
    static void relayout_roots(const QList<BaseItem*>& items);
    // Folds (true) or unfolds (false) each foldable item as `want` says (nothing: left as
    // it is), then lays each touched tree out once; the number of items changed.
    static int apply_folds(DesignScene& scene, const QList<BaseItem*>& items,
                           const std::function<std::optional<bool>(BaseItem*)>& want);
};
