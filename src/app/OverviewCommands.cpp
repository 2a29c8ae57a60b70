/*
 * Carries out menu commands on the canvas view it is given and keeps no state between calls. The
 * functions take the scene or the overview pane from that view and leave the real work to the
 * canvas classes. Results worth telling go to the scene's status text, and a failed export to a
 * dialog.
 */
#include "app/OverviewCommands.h"

#include "canvas/CanvasView.h"
#include "canvas/DesignPicture.h"
#include "canvas/DesignScene.h"
#include "canvas/OverviewPane.h"
#include "canvas/RelationLines.h"
#include "canvas/SceneArrangement.h"
#include "core/Dialogs.h"

#include <QAction>
#include <QFileInfo>

void OverviewCommands::arrange_modules(CanvasView& view) {
    DesignScene& scene = *view.design_scene();
    const int moved = SceneArrangement::arrange_modules(scene);
    scene.status(QString("Arranged %1 module(s)").arg(moved));
    if (OverviewPane* pane = OverviewPane::of(&view); pane->isVisible())
        pane->refresh();
}

void OverviewCommands::export_picture(QWidget* parent, CanvasView& view) {
    DesignScene& scene = *view.design_scene();
    const int choice = dialogs().choose(Dialogs::Kind::Question, parent, "Export Picture",
                                        "Export the whole design, or only the part the canvas shows?",
                                        {"Whole Design", "Visible Area", "Cancel"}, 0);
    // Any answer but the first two, a closed box included, ends the command with nothing written.
    if (choice != 0 && choice != 1)
        return;
    // mapToScene gives a polygon, as a view may be rotated; its bounding rectangle is the area
    // drawn.
    const QRectF area = choice == 0 ? DesignPicture::design_area(scene)
                                    : view.mapToScene(view.viewport()->rect()).boundingRect();
    const QString folder =
        scene.oop_file_path.isEmpty() ? QString() : QFileInfo(scene.oop_file_path).absolutePath();
    QString path =
        dialogs().save_file(parent, "Export Picture", folder, "SVG picture (*.svg);;PNG picture (*.png)");
    if (path.isEmpty())
        return;
    // "plan" becomes "plan.svg", but "plan.v2" already has the suffix "v2" and stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".svg";
    const QString problem = DesignPicture::write(scene, area, path);
    if (!problem.isEmpty()) {
        dialogs().critical(parent, "Export Picture", problem);
        return;
    }
    scene.status("✅ Picture written: " + path);
}

void OverviewCommands::show_overview(CanvasView& view, bool on) {
    OverviewPane::of(&view)->setVisible(on);
}

void OverviewCommands::show_relation_lines(CanvasView& view, const QAction* inheritance,
                                           const QAction* imports) {
    // The kinds are bits in one mask. A null action counts as unchecked, and 0 asks for no lines.
    int kinds = 0;
    if (inheritance && inheritance->isChecked())
        kinds |= RelationLines::Inheritance;
    if (imports && imports->isChecked())
        kinds |= RelationLines::Imports;
    RelationLines::show_in(*view.design_scene(), kinds);
}
