#pragma once

class CanvasView;
class QAction;
class QWidget;

// The View and File commands that show a design at a glance: arranging the modules,
// the overview pane, the relation lines, and pictures of the design.
namespace OverviewCommands {

void arrange_modules(CanvasView& view);
// File › Export Picture: the whole design or the visible area, as SVG or PNG.
void export_picture(QWidget* parent, CanvasView& view);
void show_overview(CanvasView& view, bool on);
// `inheritance` and `imports` are the View menu's two checkable entries.
void show_relation_lines(CanvasView& view, const QAction* inheritance, const QAction* imports);

} // namespace OverviewCommands
