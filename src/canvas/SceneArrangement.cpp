/*
 * Moves the scene's root items to positions computed from their imports and block sizes.
 * modules_of describes the roots, ModuleArrangement::arrange turns the descriptions into
 * positions, and arrange_modules applies them. The three lists are matched by index alone, so none
 * may be filtered or reordered on the way.
 */
#include "canvas/SceneArrangement.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "codegen/ModuleImports.h"

#include <algorithm>
#include <limits>

namespace {
// The width of the visible block under `root`: every level is indented a little more.
qreal block_width(const BaseItem* root) {
    qreal widest = BaseItem::ROW_WIDTH;
    std::vector<std::pair<const BaseItem*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        widest = std::max(widest, qreal(depth * BaseItem::INDENT + BaseItem::ROW_WIDTH));
        // Children of a folded item don't count; an open grandchild of the root needs 2 * INDENT +
        // ROW_WIDTH.
        if (!item->is_folded)
            for (const BaseItem* c : item->children)
                stack.push_back({c, depth + 1});
    }
    return widest;
}
} // namespace

std::vector<ModuleArrangement::Module> SceneArrangement::modules_of(const QList<BaseItem*>& roots) {
    QStringList titles;
    // All titles are gathered first, so that a root can import one that comes later in the list.
    for (const BaseItem* r : roots)
        titles.append(r->title);
    std::vector<ModuleArrangement::Module> out;
    out.reserve(roots.size());
    for (const BaseItem* r : roots) {
        QStringList imports = ModuleImports::imported_titles(ModuleImports::statements(r->code), titles);
        imports.removeAll(r->title);
        out.push_back({r->title, imports, QSizeF(block_width(r), r->get_total_height())});
    }
    return out;
}

int SceneArrangement::arrange_modules(DesignScene& scene) {
    const QList<BaseItem*> roots = scene.root_items();
    if (roots.isEmpty())
        return 0;
    // Starts at the largest value so the first root replaces it; the early return for an empty
    // list keeps it from becoming the origin.
    QPointF top_left(std::numeric_limits<qreal>::max(), std::numeric_limits<qreal>::max());
    for (const BaseItem* r : roots)
        top_left = QPointF(std::min(top_left.x(), r->pos().x()), std::min(top_left.y(), r->pos().y()));
    ModuleArrangement::Options options;
    options.origin = top_left;
    options.grid = scene.grid_size;
    const std::vector<QPointF> places = ModuleArrangement::arrange(modules_of(roots), options);
    int moved = 0;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        BaseItem* r = roots[i];
        // Roots already in place are neither touched nor counted.
        if (r->pos() == places[size_t(i)])
            continue;
        r->setPos(places[size_t(i)]);
        r->update_all_connections();
        ++moved;
    }
    if (moved)
        scene.update();
    return moved;
}
