/*
 * Turns the scene into a plain snapshot, lets a RelationAnalysis work on it and hangs the outcome
 * back on the items as markers. The position of an item in run.order is the link between both
 * sides: markers name items by it and apply() looks them up again. Texts that the Python helper
 * has to read go out in chunks through syntax_requests() and come back through readings_of().
 * analyze_and_draw_connections() does it all in one blocking call, while analyze_in_window() goes
 * round next_stage() until no texts are left to read.
 */
#include "canvas/SceneRelations.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "codegen/ProjectPaths.h"
#include "python/BackgroundRequest.h"
#include "python/PythonService.h"

#include <QGraphicsView>

#include <algorithm>
#include <optional>

namespace SceneRelations {

namespace {

// Keeps the string values of a JSON object; other values are dropped, and anything but an object
// gives an empty map.
QHash<QString, QString> text_map(const nlohmann::json& value) {
    QHash<QString, QString> out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.value().is_string())
            out.insert(QString::fromStdString(it.key()),
                       QString::fromStdString(it.value().get<std::string>()));
    return out;
}

SyntaxReading reading_from(const nlohmann::json& module) {
    SyntaxReading reading;
    // A module that could not be read returns here, before `parsed` is set.
    if (!module.is_object() || module.contains("error"))
        return reading;
    reading.parsed = true;
    if (const auto it = module.find("imports"); it != module.end() && it->is_array())
        for (const auto& pair : *it)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                reading.imports.emplace_back(QString::fromStdString(pair[0].get<std::string>()),
                                             QString::fromStdString(pair[1].get<std::string>()));
    // A missing key yields a null value, which text_map turns into an empty map.
    reading.assign_plain = text_map(module.value("assign_plain", nlohmann::json()));
    reading.assign_self = text_map(module.value("assign_self", nlohmann::json()));
    return reading;
}

// The texts in runs of about equal size, one per helper: a few hundred kilobytes are not
// worth waking another helper for.
std::vector<std::pair<size_t, size_t>> chunks_of(const RelationAnalysis::Texts& texts) {
    constexpr qsizetype least_per_chunk = 256 * 1024;
    qsizetype total = 0;
    for (const auto& text : texts)
        total += text.second.size();
    // At least one chunk, even for no texts, and at most one per helper. Four texts of 262144
    // characters give 4, which two helpers limit to 2.
    const qsizetype count = std::clamp<qsizetype>(total / least_per_chunk, 1, python_helper_count());
    std::vector<std::pair<size_t, size_t>> chunks; // [first, end)
    qsizetype size = 0;
    size_t first = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        size += texts[i].second.size();
        // Closes a chunk once the running size reaches its share of the total. With four equal
        // texts and a count of 2, the second text reaches half, giving [0, 2) and [2, 4). The
        // second condition keeps the last chunk open, so that it takes whatever remains.
        if (size * count >= total * qsizetype(chunks.size() + 1) && qsizetype(chunks.size()) + 1 < count) {
            chunks.emplace_back(first, i + 1);
            first = i + 1;
        }
    }
    chunks.emplace_back(first, texts.size());
    return chunks;
}

std::vector<nlohmann::json> syntax_requests(const RelationAnalysis::Texts& texts) {
    std::vector<nlohmann::json> params;
    for (const auto& [first, end] : chunks_of(texts)) {
        nlohmann::json modules = nlohmann::json::array();
        // The order matters: readings_of() matches the answers to the texts by position, not by
        // id.
        for (size_t i = first; i < end; ++i)
            modules.push_back({{"id", texts[i].first.toStdString()}, {"code", texts[i].second.toStdString()}});
        params.push_back({{"modules", std::move(modules)}});
    }
    return params;
}

// The readings of the texts from the answers to syntax_requests(texts), in their order.
std::vector<SyntaxReading> readings_of(const std::vector<PythonService::Reply>& replies,
                                       const RelationAnalysis::Texts& texts, QString* error) {
    // One reading per text from the start, so a failed chunk or a short answer leaves default
    // readings without shifting the others. The chunks are worked out again here, so `texts` must
    // be the same list the requests were built from.
    std::vector<SyntaxReading> out(texts.size());
    const std::vector<std::pair<size_t, size_t>> chunks = chunks_of(texts);
    for (size_t c = 0; c < chunks.size() && c < replies.size(); ++c) {
        const PythonService::Reply& reply = replies[c];
        // A failed reply is given the end iterator, so it takes the same branch as a reply without
        // "modules".
        const auto it = reply.ok ? reply.result.find("modules") : reply.result.end();
        if (it == reply.result.end() || !it->is_array()) {
            // the first chunk that failed says why; its texts stay unread
            if (error->isEmpty())
                *error = reply.ok ? QStringLiteral("the Python helper gave no readings") : reply.error;
            continue;
        }
        const auto [first, end] = chunks[c];
        // Answers count from 0 within their chunk: for the chunk [3, 5), answer 0 belongs to text
        // 3 and answer 1 to text 4.
        for (size_t i = first; i < end && i - first < it->size(); ++i)
            out[i] = reading_from((*it)[i - first]);
    }
    return out;
}

} // namespace

std::vector<SyntaxReading> python_syntax_readings(const RelationAnalysis::Texts& texts, QString* error) {
    return readings_of(call_each("syntax_readings", syntax_requests(texts), 30000), texts, error);
}

Run snapshot(const DesignScene& scene) {
    Run run;
    run.order = scene.code_items();
    // Maps each item to its position, so that parents, children and the selection can be passed on
    // as plain numbers.
    QHash<const BaseItem*, int> index;
    index.reserve(run.order.size());
    for (int i = 0; i < run.order.size(); ++i)
        index.insert(run.order[i], i);
    std::vector<RelationItem> items;
    items.reserve(size_t(run.order.size()));
    for (const BaseItem* item : std::as_const(run.order)) {
        RelationItem r{item->item_id(), item->item_type, item->title, item->module_id, item->code, -1, {},
                       item->package_path};
        // The parent stays -1 when there is none, or when it is not among the scene's code items.
        if (auto* parent = dynamic_cast<const BaseItem*>(item->parentItem()))
            r.parent = index.value(parent, -1);
        r.children.reserve(size_t(item->children.size()));
        for (const BaseItem* c : item->children)
            if (auto it = index.constFind(c); it != index.constEnd())
                r.children.push_back(*it);
        items.push_back(std::move(r));
    }
    const BaseItem* selected_item = scene.first_selected_code_item();
    run.selected = selected_item ? index.value(selected_item, -1) : -1;
    const QString folder =
        scene.oop_file_path.isEmpty() ? QString() : ProjectPaths::source_folder_for(scene.oop_file_path);
    run.analysis = std::make_shared<RelationAnalysis>(std::move(items), folder, &python_syntax_readings);
    return run;
}

void apply(DesignScene& scene, const Run& run, const RelationResult& result) {
    scene.remove_all_datums();
    // Each marker is made once with all its labels, as adding them one by one would leave
    // it (sorted, each label once), in the order the markers were first named.
    std::vector<std::pair<int, const QString*>> order;
    QHash<std::pair<int, QString>, QStringList> labels;
    for (const RelationMarker& m : result.markers) {
        auto it = labels.find({m.item, m.direction});
        if (it == labels.end()) {
            it = labels.insert({m.item, m.direction}, {});
            // Points into result.markers, which outlives this loop and the next, so the direction
            // text need not be copied.
            order.emplace_back(m.item, &m.direction);
        }
        // Labels "b", "a", "b" for one item and direction end up as the single marker text "a |
        // b".
        if (!it->contains(m.label))
            it->append(m.label);
    }
    for (const auto& [index, direction] : order) {
        // The pointer dates from the snapshot and may point to a deleted item, so
        // holds_code_item() has to come before any use of it.
        BaseItem* item = run.order.value(index);
        // an item deleted while the analysis ran gets no marker
        if (!scene.holds_code_item(item))
            continue;
        QStringList& text = labels[{index, *direction}];
        text.sort();
        scene._add_or_update_datum(item, *direction, text.join(" | "));
    }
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
}

std::vector<RelationPlanEntry> analyze_and_draw_connections(DesignScene& scene) {
    // old markers go first, before anything can fail
    scene.remove_all_datums();
    const Run run = snapshot(scene);
    const RelationResult result = run.analysis->run(run.selected);
    apply(scene, run, result);
    return result.plan;
}

namespace {

// What a worker step ends with: the texts to read next, or (none left) the result.
struct Stage {
    RelationAnalysis::Texts texts;
    RelationResult result;
};

// One round of the windowed run: supply the last answers, step the analysis, then either finish or
// ask for the next texts and come back here. The first round has no replies. The work captures the
// shared run but not the scene, because it runs off the window's thread; the scene is touched only
// in the callback, and only if it still exists.
void next_stage(BackgroundRequest* request, std::shared_ptr<const Run> run, QPointer<DesignScene> scene,
                std::optional<std::vector<PythonService::Reply>> replies, RelationAnalysis::Texts asked) {
    auto work = [run, replies = std::move(replies), asked = std::move(asked)] {
        if (replies) {
            QString error;
            const std::vector<SyntaxReading> readings = readings_of(*replies, asked, &error);
            run->analysis->supply(asked, readings, error);
        }
        Stage stage;
        stage.texts = run->analysis->step();
        // An empty list of texts is the sign that the analysis is done, so the result is fetched
        // only then.
        if (stage.texts.empty())
            stage.result = run->analysis->result(run->selected);
        return stage;
    };
    request->compute(std::move(work), [request, run, scene](Stage stage) {
        if (stage.texts.empty()) {
            request->finish();
            if (scene)
                apply(*scene, *run, stage.result);
            return;
        }
        // The texts are kept along with the question, since the next round needs them to assign
        // the replies.
        request->ask_each("syntax_readings", syntax_requests(stage.texts),
                          [request, run, scene, texts = stage.texts](const std::vector<PythonService::Reply>& r) {
                              next_stage(request, run, scene, r, texts);
                          });
    });
}

} // namespace

BackgroundRequest* analyze_in_window(DesignScene& scene) {
    // The snapshot is taken here, before any background work starts, because it reads live items.
    auto run = std::make_shared<Run>(snapshot(scene));
    QWidget* window = scene.views().isEmpty() ? nullptr : scene.views().front()->window();
    BackgroundRequest* request = BackgroundRequest::begin(
        window, &scene,
        {QStringLiteral("Datum Connections"), QStringLiteral("Analysing the calls between items..."), 30000});
    // Has to be set before the first step begins, so that a Cancel can reach the analysis from the
    // start.
    run->analysis->set_stop_flag(request->stop_flag());
    next_stage(request, run, QPointer<DesignScene>(&scene), std::nullopt, {});
    return request;
}

} // namespace SceneRelations
