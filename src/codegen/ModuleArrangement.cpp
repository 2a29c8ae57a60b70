#include "codegen/ModuleArrangement.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {
qreal snapped(qreal v, int grid) {
    return grid > 0 ? std::ceil(v / grid) * grid : v;
}
} // namespace

std::vector<int> ModuleArrangement::layers(const std::vector<Module>& modules) {
    const int n = int(modules.size());
    QHash<QString, int> index;
    for (int i = n - 1; i >= 0; --i)
        index.insert(modules[i].title, i); // the first module of a title stands for it
    std::vector<std::vector<int>> imports(n);
    for (int i = 0; i < n; ++i)
        for (const QString& t : modules[i].imports)
            if (auto it = index.constFind(t); it != index.constEnd() && *it != i)
                imports[i].push_back(*it);
    // Longest path through what a module imports, by depth-first search without recursion.
    // A module met again while its own imports are being read closes a cycle: that edge
    // is left out, so the earlier module in design order keeps the lower layer.
    enum State : char { New, Open, Done };
    std::vector<State> state(n, New);
    std::vector<int> layer(n, 0);
    for (int start = 0; start < n; ++start) {
        if (state[start] != New)
            continue;
        std::vector<std::pair<int, size_t>> stack{{start, 0}};
        state[start] = Open;
        while (!stack.empty()) {
            auto& [m, next] = stack.back();
            if (next < imports[m].size()) {
                const int dep = imports[m][next++];
                if (state[dep] == New) {
                    state[dep] = Open;
                    stack.push_back({dep, 0});
                }
                continue;
            }
            for (int dep : imports[m])
                if (state[dep] == Done)
                    layer[m] = std::max(layer[m], layer[dep] + 1);
            state[m] = Done;
            stack.pop_back();
        }
    }
    return layer;
}

std::vector<QPointF> ModuleArrangement::arrange(const std::vector<Module>& modules, const Options& o) {
    std::vector<QPointF> out(modules.size());
    if (modules.empty())
        return out;
    const std::vector<int> layer = layers(modules);
    const int layer_count = *std::max_element(layer.begin(), layer.end()) + 1;
    // Columns wrap at the height a square of the whole design's area would have, and never
    // below the tallest module.
    qreal area = 0, tallest = 0;
    for (const Module& m : modules) {
        area += (m.size.width() + o.column_gap) * (m.size.height() + o.row_gap);
        tallest = std::max(tallest, m.size.height());
    }
    const qreal column_height = std::max(tallest, std::sqrt(area));
    qreal x = snapped(o.origin.x(), o.grid);
    const qreal top = snapped(o.origin.y(), o.grid);
    for (int l = 0; l < layer_count; ++l) {
        qreal y = top, column_width = 0;
        bool any = false;
        for (size_t i = 0; i < modules.size(); ++i) {
            if (layer[i] != l)
                continue;
            const QSizeF size = modules[i].size;
            if (any && y > top && y + size.height() > top + column_height) {
                x = snapped(x + column_width + o.column_gap, o.grid);
                y = top;
                column_width = 0;
            }
            out[i] = QPointF(x, y);
            y = snapped(y + size.height() + o.row_gap, o.grid);
            column_width = std::max(column_width, size.width());
            any = true;
        }
        if (any)
            x = snapped(x + column_width + o.column_gap, o.grid);
    }
    return out;
}
