#pragma once

#include "codegen/RelationAnalysis.h"

#include <vector>

class DesignScene;

// The scene side of the relation analysis: snapshot of the items in, markers out.
namespace SceneRelations {

// Removes all markers, analyses the scene (the selected callable item only, when one
// is selected) and hangs the markers; returns the marker plan.
std::vector<RelationPlanEntry> analyze_and_draw_connections(DesignScene& scene);

// The syntax readings of the Python helper; a missing helper sets `error`.
std::vector<SyntaxReading> python_syntax_readings(const std::vector<std::pair<QString, QString>>& texts,
                                                  QString* error);

} // namespace SceneRelations
