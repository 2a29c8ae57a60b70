#pragma once

#include "canvas/CodeHistory.h"
#include "canvas/ConnectionRecord.h"
#include "canvas/DatumMarkers.h"
#include "canvas/EditorRegistry.h"
#include "canvas/ItemCreation.h"
#include "canvas/ItemFilters.h"
#include "canvas/ItemIsolation.h"
#include "canvas/ItemRecord.h"
#include "canvas/SceneFolding.h"
#include "codegen/RelationAnalysis.h"
#include "core/IdHash.h"

#include <QColor>

#include <QDateTime>
#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct BusMessage;
class BaseItem;
class ConnectionItem;
class BackgroundRequest;
class CanvasTitles;
class DatumItem;
class QWidget;

// The canvas of one project: holds the module trees, their connections and markers,
// and the operations over the whole design.
class DesignScene : public QGraphicsScene {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(const QString&)>;

    explicit DesignScene(QObject* parent = nullptr);
    DesignScene(StatusCallback project_status_bar, const nlohmann::ordered_json& project_dict,
                const QString& oop_file_path, QObject* parent = nullptr);
    ~DesignScene() override;

    // Shows a text on the project status bar (given by the main window).
    StatusCallback project_status_bar;
    void set_status_callback(StatusCallback cb) { project_status_bar = std::move(cb); }
    void status(const QString& text) const;

    // The project document's other top-level members, written back unchanged; "items"
    // and "connections_list" stand in it for their place only (the items are the design).
    nlohmann::ordered_json project_dict;
    QString oop_file_path;
    // base-class title -> inheriting classes ("title", "type", "module", "item_id")
    QHash<QString, QList<QVariantMap>> inheritance_relations;
    int grid_size = 30;
    QColor grid_color{"#DCDCDC"};
    BaseItem* placing_item = nullptr;
    bool is_placing = false;

    // Allowed parents after a move or paste (kind -> parent kinds).
    static const QHash<QString, QStringList>& OOP_RULE();

    // --- creation (ItemCreation: act on the selection; refusals are status texts) ---
    BaseItem* add_module() { return ItemCreation::create_root(*this, "Module"); }
    BaseItem* add_test_module() { return ItemCreation::create_root(*this, "Test Module"); }
    BaseItem* add_entry_point() { return ItemCreation::create_child(*this, "Entry Point"); }
    BaseItem* add_class() { return ItemCreation::create_child(*this, "Class"); }
    BaseItem* add_abstract_class() { return ItemCreation::create_child(*this, "Abstract"); }
    BaseItem* add_mixin_class() { return ItemCreation::create_child(*this, "Mixin"); }
    BaseItem* add_data_class() { return ItemCreation::create_child(*this, "Dataclass"); }
    BaseItem* add_exception_class() { return ItemCreation::create_child(*this, "Exception"); }
    BaseItem* add_enum_class() { return ItemCreation::create_child(*this, "Enum"); }
    BaseItem* add_descriptor() { return ItemCreation::create_child(*this, "Descriptor"); }
    BaseItem* add_nested_class() { return ItemCreation::create_child(*this, "Nested Class"); }
    BaseItem* add_instance_method() { return ItemCreation::create_child(*this, "Method"); }
    BaseItem* add_static_method() { return ItemCreation::create_child(*this, "Static Method"); }
    BaseItem* add_class_method() { return ItemCreation::create_child(*this, "Class Method"); }
    BaseItem* add_magic_method() { return ItemCreation::create_child(*this, "Magic Method"); }
    BaseItem* add_property() { return ItemCreation::create_child(*this, "Property"); }
    BaseItem* add_function() { return ItemCreation::create_child(*this, "Function"); }
    BaseItem* add_async_function() { return ItemCreation::create_child(*this, "Async Function"); }
    BaseItem* add_generator() { return ItemCreation::create_child(*this, "Generator"); }
    BaseItem* add_decorator() { return ItemCreation::create_child(*this, "Decorator"); }
    // The operation of a kind by its name (the twenty above).
    BaseItem* create_item_of_kind(const QString& kind) { return ItemCreation::create(*this, kind); }
    void finalize_placement() { ItemCreation::finalize_placement(*this); }
    // Escape during placement: the new module goes away.
    void cancel_placement() { ItemCreation::cancel_placement(*this); }
    QPointF snap_to_grid(const QPointF& p) const;
    static qreal snap_value(qreal v, int grid);
    // The first grid line at or before an edge: the edge truncated toward zero, then
    // lowered to a multiple of the grid (-45 gives -60 for a grid of 30).
    static long long grid_start(qreal edge, int grid);

    void move_item_up();
    void move_item_down();

    bool show_message_dialog(const QString& title, const QString& message, const QString& type = "info",
                             const QString& detailed = QString(), QWidget* parent = nullptr);
    void refresh_graphics();
    // Every item's tooltip is built again when it next shows.
    void invalidate_tooltips();
    // Grid and colours from the settings (construction and after settings are applied).
    void apply_settings();

    // --- restoring (loader, undo) ---
    // Builds an item from its record under `parent` (or the item "parent_id" names), or a
    // root when there is none; nullptr for a record that is not an object of a known kind.
    BaseItem* restore_item(const nlohmann::ordered_json& record, BaseItem* parent = nullptr,
                           bool relayout = true);
    BaseItem* restore_item(ItemRecord record, BaseItem* parent = nullptr, bool relayout = true);
    // nullptr when "from" or "to" names no item of the scene.
    ConnectionItem* restore_connection(const nlohmann::ordered_json& record);
    ConnectionItem* restore_connection(const ConnectionRecord& record);

    // --- operations other parts deliver; the canvas calls them here ---
    virtual void item_copy(BaseItem* item);                // clipboard
    virtual void item_cut(BaseItem* item);                 // clipboard
    virtual BaseItem* item_paste(BaseItem* target);        // clipboard
    virtual void delete_items_with_undo();                 // undo of deletions
    virtual bool undo_code_change(const QString& item_id); // code history
    void undo_delete_items(const nlohmann::ordered_json& record);
    BaseItem* restore_item_from_data(const nlohmann::ordered_json& record, BaseItem* parent = nullptr);
    // --- editor windows (EditorRegistry) ---
    // Closes the open editor windows of an item and its descendants (before they are deleted).
    // False when an editor stayed open because its user cancelled.
    bool close_editors_of_subtree(BaseItem* item) { return EditorRegistry::close_subtree(*this, item); }
    // The same for the items with these identifiers (only them, not their descendants).
    bool close_editors_of(const QStringList& item_ids) { return EditorRegistry::close(*this, item_ids); }
    // The items' code was replaced from outside their editors (undo, redo, the files, the
    // outside editor): each open editor takes the new code as its baseline, so it never
    // saves the text it showed before over it. Unsaved typing stays in the editor.
    void editors_follow_items(const QStringList& item_ids) { EditorRegistry::follow_items(*this, item_ids); }
    using EditorFactory = EditorRegistry::Factory;
    static EditorFactory& editor_factory() { return EditorRegistry::factory(); }
    // At most one window per item, by identifier.
    QHash<QString, QPointer<QWidget>> code_editors;
    void item_code_editor(const QVariantList& data) { EditorRegistry::open(*this, data); }
    void open_selcted_item_editor(const QString& title) { EditorRegistry::open_titled(*this, title); }
    void close_all_editors() { EditorRegistry::close_all(*this); }

    // Outside-editor round trips of this scene's items, run by a class of the editor (the
    // canvas does not know it), which the application installs; made on first need.
    class ExternalEditing {
    public:
        virtual ~ExternalEditing() = default;
        virtual void open(const QVariantMap& record) = 0;
    };
    using ExternalEditingFactory = std::function<std::unique_ptr<ExternalEditing>(DesignScene* scene)>;
    static ExternalEditingFactory& external_editing_factory();
    void external_editor(const QVariantMap& record);
    ExternalEditing* external_editing() const { return external_editing_.get(); }

    // In-memory clipboard: an item tree record, or nothing.
    std::optional<nlohmann::ordered_json> copied_item;
    // The further subtrees of a copy of several at once (the first is `copied_item`).
    std::vector<nlohmann::ordered_json> copied_more;
    // The clipboard file's time when this scene wrote it: a later file is another copy.
    QDateTime copied_file_time;
    // Per-item code versions (editor opened, code saved).
    CodeHistory code_history;
    virtual void find_parent_classes_and_set_modifier(); // inheritance marking
    void code_merging(const QString& project_file_path, bool doc);

    // --- filters (ItemFilters) and isolation (ItemIsolation) ---
    int filter_items_by_title(const QString& text) { return filters_.filter_items_by_title(*this, text); }
    int toggle_red_flag_filter() { return filters_.toggle_red_flag_filter(*this); }
    int toggle_todo_filter() { return filters_.toggle_todo_filter(*this); }
    using IsolationFactory = ItemIsolation::Factory;
    static IsolationFactory& isolation_factory() { return ItemIsolation::factory(); }
    // The one isolation search dialog of this scene.
    QPointer<QWidget> isolate_items_widget;
    void find_item_for_isolating() { ItemIsolation::show_dialog(*this); }
    void isolate_items(const QStringList& item_ids) { ItemIsolation::isolate_items(*this, item_ids); }
    void unisolate_items() { ItemIsolation::unisolate_items(*this); }

    void find_signature_line_number();
    void ai_export();

    // Variable inspector. The application installs the factory that builds the window (the
    // canvas does not know the panels); the window takes its rows through its invokable
    // load_table_data(QVariantList).
    using VarInspectorFactory = std::function<QWidget*(QWidget* parent)>;
    static VarInspectorFactory& var_inspector_factory();
    // Gathers the rows through the Python helper without blocking the window (progress
    // dialog with Cancel) and shows them when the answer arrives.
    void var_inspector();
    bool var_inspector_running() const;
    QPointer<QWidget> var_inspector_window;

    // --- identity ---
    // Six lowercase hexadecimal characters from the current time.
    static QString generate_unique_id();
    // A new identifier that no item of this scene has (drawn again on a clash).
    QString new_unique_id() const;
    // The same for identifiers kept elsewhere: one for which `taken` is false.
    static QString unique_id(const std::function<bool(const QString&)>& taken);
    static QString generate_time_stamp();
    QStringList get_parents_hierarchy(const QString& item_id) const;
    BaseItem* item_by_id(const QString& item_id) const;
    bool has_item_id(const QString& item_id) const { return items_by_id_.contains(item_id); }
    // Makes room for `count` more items before a restore adds them one by one.
    void reserve_items(qsizetype count);
    // The scene-order place the next item or connection entering the scene takes.
    quint64 next_place() const { return next_order_; }
    // Makes the ports of the items within `radius` of a point: ports are made on first need,
    // and the pointer is about to hover, press or drop on them.
    void ensure_ports_near(const QPointF& point, qreal radius);
    // Every code item of the scene (any order).
    QList<BaseItem*> code_items() const;
    QList<BaseItem*> root_items() const;
    bool has_code_items() const { return !items_in_order_.empty(); }
    bool holds_code_item(const BaseItem* item) const {
        return order_of_.contains(const_cast<BaseItem*>(item));
    }
    // Items in the order the project file lists them: by path length, then by "y".
    QList<BaseItem*> items_in_save_order() const;
    // Connections with both ends on code items, in the order they entered the scene.
    QList<ConnectionItem*> saved_connections() const;
    // Fills `project_dict` with the records of the items and connections (saving writes
    // straight from the items instead; this serves readers of the whole document).
    void sync_dict_from_scene();

    // --- folding (SceneFolding) ---
    void fold_selected() { SceneFolding::fold_selected(*this); }
    void unfold_selected() { SceneFolding::unfold_selected(*this); }
    void toggle_fold_selected() { SceneFolding::toggle_fold_selected(*this); }
    void fold_all() { SceneFolding::fold_all(*this); }
    void unfold_all() { SceneFolding::unfold_all(*this); }
    void fold_to_class_level() { SceneFolding::fold_to_class_level(*this); }
    void _unfold_parents(BaseItem* item) { SceneFolding::unfold_parents(item); }
    // The same for many items at once: each touched tree is laid out once, not per fold.
    void _unfold_parents_of(const QList<BaseItem*>& items) { SceneFolding::unfold_parents_of(*this, items); }

    // --- connections ---
    // Detaches it from both ports and deletes it; false for anything that is not a connection.
    bool remove_connection(QGraphicsItem* connection);
    void remove_connections_of_subtree(BaseItem* item);
    // Takes the item and its subtree, with their connections, out of the scene and frees them.
    void delete_subtree(BaseItem* item);
    // Connections in the order they entered the scene.
    QList<ConnectionItem*> connections() const;
    void _register_connection(ConnectionItem* c);
    void _unregister_connection(ConnectionItem* c);

    // --- datum markers (DatumMarkers) ---
    const QList<DatumItem*>& datum_items() const { return datums_.items(); }
    void _add_or_update_datum(BaseItem* item, const QString& direction, const QString& label) {
        datums_.add_or_update(item, direction, label);
    }
    void clear_all_datums() { datums_.clear_all(*this); }
    // Removes every marker without a word (a new analysis run starts with this).
    void remove_all_datums() { datums_.remove_all(*this); }
    // Relation analysis: markers for the selected callable item, or for the whole design.
    std::vector<RelationPlanEntry> analyze_and_draw_connections();
    // The same behind a progress dialog, off the GUI thread; a new run replaces a running one.
    void analyze_connections_in_window();
    bool relation_analysis_running() const;
    DatumItem* datum_of(const BaseItem* item, const QString& direction) const { return datums_.of(item, direction); }

    // --- bus ---
    void sender(const QString& command, const QVariant& payload, const QString& channel = "DesignScene");
    void reciver(const BusMessage& message);
    // Stops listening to the bus (the project is closing).
    void disconnect_bus();

    // The code items by their place in the scene order (the order saving breaks ties in),
    // and the connections by theirs (the order they are saved in).
    const std::map<quint64, BaseItem*>& scene_order() const { return items_in_order_; }
    const std::map<quint64, ConnectionItem*>& connection_order() const { return connections_; }
    // Puts items (connections) back at places they had (undo); a place another one holds
    // is left alone.
    void restore_scene_order(const std::vector<std::pair<BaseItem*, quint64>>& places);
    void restore_connection_order(const std::vector<std::pair<ConnectionItem*, quint64>>& places);

    // Called by items as they enter or leave the scene or change identifier.
    void _register_item(BaseItem* item);
    void _unregister_item(BaseItem* item);
    void _item_id_changed(BaseItem* item, const QString& old_id);

    // The first selected element as a code item (or the nearest code item above it).
    BaseItem* first_selected_code_item() const;
    // What commands on "the selected item" act on: the topmost selected code item, else
    // the first selected element of another kind; nullptr with nothing selected.
    QGraphicsItem* first_selected_element() const;

signals:
    // An item's code was replaced (editor save, code undo, outside editor), with what
    // follows from it (title, modifier, docstring).
    void item_code_changed(const QString& item_id);
    // An item left the design (deleted, cut, or with its removed parent).
    void item_removed(const QString& item_id);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    // Titles over a canvas zoomed too far out for the items' own.
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void helpEvent(QGraphicsSceneHelpEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void add_origin_marker();
    void _move_sibling(int direction);

    std::unique_ptr<ExternalEditing> external_editing_;
    ItemFilters filters_;
    QPointer<BackgroundRequest> var_scan_;
    QPointer<BackgroundRequest> relation_run_;
    IdHash<BaseItem*> items_by_id_;
    // Items in the order they entered the scene: the scene order that saving keeps.
    std::map<quint64, BaseItem*> items_in_order_;
    QHash<BaseItem*, quint64> order_of_;
    quint64 next_order_ = 0;
    bool closing_ = false;
    DatumMarkers datums_;
    // Connections in the order they entered the scene, found by pointer without a search.
    std::map<quint64, ConnectionItem*> connections_;
    QHash<ConnectionItem*, quint64> connection_order_;
    std::unique_ptr<CanvasTitles> titles_;
};
