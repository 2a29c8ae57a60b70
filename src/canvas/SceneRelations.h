#pragma once

#include "codegen/RelationAnalysis.h"

#include <QList>

#include <memory>
#include <vector>

class BackgroundRequest;
class BaseItem;
class DesignScene;

// The scene side of the relation analysis: snapshot of the items in, markers out.
namespace SceneRelations {

// One analysis of a snapshot of the scene: the items it names (in the analysis's order)
// and the selected one.
struct Run {
    std::shared_ptr<RelationAnalysis> analysis;
    QList<BaseItem*> order;
    int selected = -1;
};
Run snapshot(const DesignScene& scene);
// Replaces all markers by the result's and says what the run has to say.
void apply(DesignScene& scene, const Run& run, const RelationResult& result);

// Removes all markers, analyses the scene (the selected callable item only, when one
// is selected) and hangs the markers; returns the marker plan.
std::vector<RelationPlanEntry> analyze_and_draw_connections(DesignScene& scene);

// The same without blocking the window: the analysis runs on a worker thread, the helper
// reads the texts in between, and the markers change only when the whole run is done
// (Cancel leaves the old ones). The run ends with the scene.
BackgroundRequest* analyze_in_window(DesignScene& scene);

// The syntax readings of the Python helper; a missing helper sets `error`.
std::vector<SyntaxReading> python_syntax_readings(const RelationAnalysis::Texts& texts, QString* error);

} // namespace SceneRelations
