#pragma once

#include "canvas/ItemRecord.h"
#include "canvas/TreeRows.h"

#include <QColor>
#include <QGraphicsObject>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

struct BusMessage;
class ColorMap;
class DesignScene;
class NodeItem;
class QMenu;
class ItemPainter;

// One node of a module tree: a 200 x 42 box that stands for one piece of Python code.
// A graphics object rather than a graphics widget: every widget joins one tab-focus chain
// that Qt walks on each re-parenting, which makes building a large tree quadratic.
class BaseItem : public QGraphicsObject {
    Q_OBJECT
public:
    enum { Type = UserType + 1 };
    static constexpr int ROW_HEIGHT = TreeRows::ROW_HEIGHT;
    static constexpr int ROW_WIDTH = TreeRows::ROW_WIDTH;
    static constexpr int INDENT = TreeRows::INDENT;
    static constexpr int SPACING = TreeRows::SPACING;

    BaseItem(const QString& item_type, BaseItem* parent = nullptr,
             const QString& title = ItemRecord::NEW_TITLE);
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
    QString author = ItemRecord::NEW_AUTHOR;
    QString revision = ItemRecord::NEW_REVISION;
    QString comment;
    // A module's: "source" when it is written back as it was read, and its package folder.
    QString layout;
    QString package_path;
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
    // The connection ports, made on first need: most items of a large design never carry a
    // connection nor have the pointer near them, and until then the item draws its ports.
    NodeItem* left_node();
    NodeItem* right_node();
    // The ports when they exist, nullptr otherwise.
    NodeItem* left_node_if_made() const { return left_node_; }
    NodeItem* right_node_if_made() const { return right_node_; }
    void ensure_ports();
    QStringList code_history;
    int code_history_index = -1;
    // Colours of this item's kinds and looks; shared by every item built under the same settings.
    std::shared_ptr<const ColorMap> COLOR_MAP;

    // The identifier is kept behind a setter: the bus delivers messages by it.
    const QString& item_id() const { return item_id_; }
    void set_item_id(const QString& id);

    // --- tree ---
    BaseItem* parent_base_item() const;
    BaseItem* get_root();
    // With `relayout` false the caller lays the tree out once after a batch of additions.
    void add_child(BaseItem* child, bool relayout = true);
    // The same for a child made just now (so not among the children yet): a restore adds
    // every item of a design this way.
    void add_new_child(BaseItem* child, bool relayout);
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
    // Every saved field, as the project file holds it.
    ItemRecord get_record() const;
    nlohmann::ordered_json get_item_data() const;
    // The record plus "children" (only when there are children).
    nlohmann::ordered_json get_tree_data() const;
    QVariantMap data_for_inspector_dock() const;
    void refresh_item_data(const QVariant& payload);
    // Takes every field named by a record key whose value has the right type.
    void apply_record(const nlohmann::ordered_json& record);
    void apply_record(ItemRecord record);

    // --- bus ---
    void sender(const QString& command, const QVariant& payload, const QString& channel = "BaseItem");
    void sender(const QString& command);
    void reciver(const BusMessage& message);

    // --- drawing ---
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QPainterPath shape() const override;
    void update_tooltip();
    // Tooltips are built when one is about to show: opening 20,000 items must not build
    // 20,000 texts nobody reads. `invalidate_tooltip` asks for a rebuild on next showing.
    void invalidate_tooltip();
    void ensure_tooltip();
    // The HTML the tooltip gets (kept separate so it can be checked without a tooltip).
    QString build_tooltip() const;
    // "lock", "suppress" or anything else (no icon).
    void set_second_icon(const QString& value);
    // "private", "protect", "parent" or anything else (no modifier).
    void set_third_icon(const QString& value);
    // "private", "protect" or "parent": the modifiers an item shows and keeps.
    static bool is_modifier(const QString& value);
    QString second_icon_file() const { return second_icon_; }
    QString third_icon_file() const { return third_icon_; }
    bool third_icon_visible() const { return third_icon_visible_; }
    void item_title_and_modifire_refresh(const QString& code);
    void _set_highlight(bool on);
    bool is_highlighted() const { return _highlight; }
    bool is_hovered() const { return _hover; }
    bool is_child_of_selected() const;

    // --- interaction ---
    void toggle_lock(bool on);
    void toggle_suppress(bool on);
    void item_code_editor();
    void open_external_editor();
    void item_code_body(const QString& new_code);
    void delete_item();
    void update_all_connections();
    void remove_all_connections();
    // Selects or deselects this item and its whole subtree.
    void set_selected_recursive(bool on);
    static bool message_dialog(const QString& title, const QString& message, const QString& type = "info",
                               const QString& detailed = QString());

    static nlohmann::ordered_json color_to_json(const QColor& c);

protected:
    void deselect_subtree();

    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void _set_hover(bool on);

private:
    qreal _layout_children();
    NodeItem* left_node_ = nullptr;
    NodeItem* right_node_ = nullptr;
    QString item_id_;
    bool bus_registered_ = false;
    QString second_icon_;
    QString third_icon_;
    bool third_icon_visible_ = false;
    bool _hover = false;
    bool _highlight = false;
    bool external_guard_ = false;
    // Plain: the construction text ("Type: ..., Title: ...") until the first rebuild.
    enum class TooltipState : quint8 { Plain, Stale, Built };
    TooltipState tooltip_ = TooltipState::Plain;
    // Made on the first paint: most items of a large design are never on screen.
    std::unique_ptr<ItemPainter> painter_;
};
