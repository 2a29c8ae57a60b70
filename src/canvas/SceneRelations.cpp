#include "canvas/SceneRelations.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "codegen/ProjectPaths.h"
#include "python/PythonService.h"

#include <QGraphicsView>

namespace SceneRelations {

namespace {

QHash<QString, QString> text_map(const nlohmann::json& value) {
    QHash<QString, QString> out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.value().is_string())
            out.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return out;
}

SyntaxReading reading_from(const nlohmann::json& module) {
    SyntaxReading reading;
    if (!module.is_object() || module.contains("error"))
        return reading;
    reading.parsed = true;
    if (const auto it = module.find("imports"); it != module.end() && it->is_array())
        for (const auto& pair : *it)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                reading.imports.emplace_back(QString::fromStdString(pair[0].get<std::string>()),
                                             QString::fromStdString(pair[1].get<std::string>()));
    reading.assign_plain = text_map(module.value("assign_plain", nlohmann::json()));
    reading.assign_self = text_map(module.value("assign_self", nlohmann::json()));
    return reading;
}

} // namespace

std::vector<SyntaxReading> python_syntax_readings(const std::vector<std::pair<QString, QString>>& texts,
                                                  QString* error) {
    nlohmann::json modules = nlohmann::json::array();
    for (const auto& [id, code] : texts)
        modules.push_back({{"id", id.toStdString()}, {"code", code.toStdString()}});
    const PythonService::Reply reply =
        python_service().call("syntax_readings", {{"modules", std::move(modules)}}, 30000);
    std::vector<SyntaxReading> out(texts.size());
    if (!reply.ok) {
        *error = reply.error;
        return out;
    }
    const auto it = reply.result.find("modules");
    if (it == reply.result.end() || !it->is_array()) {
        *error = "the Python helper gave no readings";
        return out;
    }
    for (size_t i = 0; i < out.size() && i < it->size(); ++i)
        out[i] = reading_from((*it)[i]);
    return out;
}

std::vector<RelationPlanEntry> analyze_and_draw_connections(DesignScene& scene) {
    // old markers go first, before anything can fail
    scene.remove_all_datums();

    const QList<BaseItem*> order = scene.code_items();
    QHash<const BaseItem*, int> index;
    index.reserve(order.size());
    for (int i = 0; i < order.size(); ++i)
        index.insert(order[i], i);
    std::vector<RelationItem> items;
    items.reserve(size_t(order.size()));
    for (const BaseItem* item : order) {
        RelationItem r{item->item_id(), item->item_type, item->title, item->module_id, item->code, -1, {}};
        if (auto* parent = dynamic_cast<const BaseItem*>(item->parentItem()))
            r.parent = index.value(parent, -1);
        r.children.reserve(size_t(item->children.size()));
        for (const BaseItem* c : item->children)
            if (auto it = index.constFind(c); it != index.constEnd())
                r.children.push_back(*it);
        items.push_back(std::move(r));
    }
    const BaseItem* selected_item = scene.first_selected_code_item();
    const int selected = selected_item ? index.value(selected_item, -1) : -1;

    const QString folder = scene.oop_file_path.isEmpty() ? QString() : ProjectPaths::source_folder_for(scene.oop_file_path);
    RelationAnalysis analysis(std::move(items), folder, &python_syntax_readings);
    const RelationResult result = analysis.run(selected);

    for (const RelationMarker& m : result.markers)
        scene._add_or_update_datum(order[m.item], m.direction, m.label);
    scene.update();
    for (QGraphicsView* view : scene.views())
        view->viewport()->update();

    if (!result.status.isEmpty())
        scene.status(result.status);
    // the analysis still ran on the items' own code; say once why calls through
    // imports and attributes were not followed
    if (!result.reader_error.isEmpty())
        scene.status(QString::fromUtf8("\u26A0\uFE0F Python is not available for the relation analysis: ") +
                     result.reader_error);
    return result.plan;
}

} // namespace SceneRelations
