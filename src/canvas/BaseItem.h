#pragma once

#include <QColor>
#include <QGraphicsObject>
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
// A graphics object rather than a graphics widget: every widget joins one tab-focus chain
// that Qt walks on each re-parenting, which makes building a large tree quadratic.
class BaseItem : public QGraphicsObject {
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
    QColor color;
    bool is_foldable = false;
    // The fields a layout pass reads sit together, so walking 20,000 items touches one
    // cache line per item.
    bool is_folded = false;
    QList<BaseItem*> children;

private:
    qreal laid_out_y_ = -1;
    bool layout_dirty_ = true;
    qreal block_height_ = ROW_HEIGHT;

public:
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
    // Lays out the descendants; returns this item's total height. Only subtrees marked as
    // changed are walked: every change of `children` or of a fold state goes through
    // add_child, remove_child, fold/unfold or `_rebuild_tree` on the changed item.
    qreal _rebuild_positions();
    void _mark_layout_dirty();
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
};
