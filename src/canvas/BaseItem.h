#pragma once

#include <QColor>
#include <QGraphicsWidget>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>

struct BusMessage;
class DesignScene;
class NodeItem;

// One node of a module tree: a 200 x 42 box that stands for one piece of Python code.
class BaseItem : public QGraphicsWidget {
    Q_OBJECT
public:
    enum { Type = UserType + 1 };
    static constexpr int ROW_HEIGHT = 42;
    static constexpr int ROW_WIDTH = 200;
    static constexpr int INDENT = 25;
    static constexpr int SPACING = 5;

    BaseItem(const QString& item_type, BaseItem* parent = nullptr, const QString& title = "Untitle");
    ~BaseItem() override;

    int type() const override { return Type; }

    // --- fields ---
    QString item_type;
    QString title;
    QString created_at;
    QString path;
    QString icon_text;
    std::optional<QString> parent_id;
    QString module_id;
    QString code;
    QString docstring;
    QString item_tag;
    QString author = "Unknown";
    QString revision = "1.0";
    QString comment;
    nlohmann::ordered_json todo_list = nlohmann::ordered_json::array();
    int line = 0;
    bool g_flag = false;
    bool r_flag = false;
    QString item_modifire;
    bool item_lock = false;
    bool item_suppress = false;
    bool item_isolate = false;
    bool is_matched = true;
    bool is_folded = false;
    bool is_foldable = false;
    QColor color;
    QList<BaseItem*> children;
    NodeItem* left_node = nullptr;
    NodeItem* right_node = nullptr;
    QStringList code_history;
    int code_history_index = -1;

    // The identifier is kept behind a setter: the bus delivers messages by it.
    const QString& item_id() const { return item_id_; }
    void set_item_id(const QString& id);

    // --- tree ---
    BaseItem* parent_base_item() const;
    BaseItem* get_root();
    // With `relayout` false the caller lays the tree out once after a batch of additions.
    void add_child(BaseItem* child, bool relayout = true);
    // Detaches the child and its subtree from the tree and the scene; the caller owns it afterwards.
    void remove_child(BaseItem* child);
    void _rebuild_tree();
    QList<BaseItem*> get_all_descendants() const;
    void update_path_recursive();
    DesignScene* design_scene() const;

    // --- layout and folding ---
    // Lays out the descendants; returns this item's total height.
    qreal _rebuild_positions();
    qreal get_total_height() const;
    void fold();
    void unfold();
    // Fold state change without the re-layout, for commands that lay out once at the end.
    bool set_folded_no_layout(bool folded);

    // --- records ---
    nlohmann::ordered_json get_item_data() const;
    // The record plus "children" (only when there are children).
    nlohmann::ordered_json get_tree_data() const;
    QVariantMap data_for_inspector_dock() const;
    void refresh_item_data(const QVariant& payload);
    // Takes every field named by a record key whose value has the right type.
    void apply_record(const nlohmann::ordered_json& record);

    // --- bus ---
    void sender(const QString& command, const QVariant& payload, const QString& channel = "BaseItem");
    void sender(const QString& command);
    void reciver(const BusMessage& message);

    // --- drawing ---
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void update_tooltip();
    void _update_node_positions();

    static nlohmann::ordered_json color_to_json(const QColor& c);

protected:
    void deselect_subtree();

    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    qreal _layout_children();
    QString item_id_;
    bool bus_registered_ = false;
    // Position given by the last layout, kept beside `children` so a layout pass that
    // moves nothing touches little memory.
    qreal laid_out_y_ = -1;
};
