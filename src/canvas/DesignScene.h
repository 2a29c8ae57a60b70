#pragma once

#include <QGraphicsScene>
#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

struct BusMessage;
class BaseItem;

// The canvas of one project: holds the module trees, their connections and markers,
// and the operations over the whole design.
class DesignScene : public QGraphicsScene {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(const QString&)>;

    explicit DesignScene(QObject* parent = nullptr);
    ~DesignScene() override;

    // Shows a text on the project status bar (given by the main window).
    StatusCallback project_status_bar;
    void set_status_callback(StatusCallback cb) { project_status_bar = std::move(cb); }
    void status(const QString& text) const;

    // The project document that saving writes: "items" and "connections_list".
    nlohmann::ordered_json project_dict;

    // --- identity ---
    // Six lowercase hexadecimal characters from the current time.
    static QString generate_unique_id();
    // A new identifier that no item of this scene has (drawn again on a clash).
    QString new_unique_id() const;
    static QString generate_time_stamp();
    QStringList get_parents_hierarchy(const QString& item_id) const;
    BaseItem* item_by_id(const QString& item_id) const;
    bool has_item_id(const QString& item_id) const { return items_by_id_.contains(item_id); }
    // Every code item of the scene (any order).
    QList<BaseItem*> code_items() const;
    QList<BaseItem*> root_items() const;
    void sync_dict_from_scene();

    // --- folding ---
    void fold_selected();
    void unfold_selected();
    void toggle_fold_selected();
    void fold_all();
    void unfold_all();
    void fold_to_class_level();
    void _unfold_parents(BaseItem* item);

    // --- connections (completed with ports and connections) ---
    void remove_connections_of_subtree(BaseItem* item);

    // --- bus ---
    void sender(const QString& command, const QVariant& payload, const QString& channel = "DesignScene");
    void reciver(const BusMessage& message);
    // Stops listening to the bus (the project is closing).
    void disconnect_bus();

    // Called by items as they enter or leave the scene or change identifier.
    void _register_item(BaseItem* item);
    void _unregister_item(BaseItem* item);
    void _item_id_changed(BaseItem* item, const QString& old_id);

private:
    QList<BaseItem*> selected_code_items() const;
    // Lays out each named tree once: batch commands fold many items and re-lay out at the end.
    static void relayout_roots(const QList<BaseItem*>& items);

    QHash<QString, BaseItem*> items_by_id_;
    // Items in the order they entered the scene: the scene order that saving keeps.
    std::map<quint64, BaseItem*> items_in_order_;
    QHash<BaseItem*, quint64> order_of_;
    quint64 next_order_ = 0;
    bool closing_ = false;
};
