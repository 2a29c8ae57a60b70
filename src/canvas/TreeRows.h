#pragma once

// Where the rows of a module tree go: each child one gap below the block of the sibling
// before it, indented; a folded child is one row tall and its own children stay where they
// are. Live items and the plain design tree of a file are laid out by this one rule.
namespace TreeRows {

constexpr int ROW_HEIGHT = 42;
constexpr int ROW_WIDTH = 200;
constexpr int INDENT = 25;
constexpr int SPACING = 5;

// Places `children` one below the other and returns the height of the block they make
// under their parent's row. `place(child, y)` puts a child at its row; `height(child)` is
// the block of an unfolded child with its own children laid out (usually a recursion).
template <typename Children, typename Folded, typename Place, typename Height>
double stack(const Children& children, Folded folded, Place place, Height height) {
    double y = ROW_HEIGHT + SPACING;
    for (const auto& child : children) {
        place(child, y);
        y += (folded(child) ? double(ROW_HEIGHT) : height(child)) + SPACING;
    }
    return children.empty() ? double(ROW_HEIGHT) : y - SPACING;
}

} // namespace TreeRows
