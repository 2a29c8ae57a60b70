#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QPoint>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <functional>

class BaseItem;
class QLabel;
class ConnectionItem;
class DesignScene;
class NodeItem;

// The zoomable, pannable view of one design; owns its scene. Carries the canvas keys,
// connection mode and move mode.
class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    using StatusCallback = std::function<void(const QString&)>;

    explicit CanvasView(StatusCallback project_status_bar, QWidget* parent = nullptr);
    CanvasView(StatusCallback project_status_bar, const nlohmann::ordered_json& project_dict,
               const QString& oop_file_path, QWidget* parent = nullptr);
    ~CanvasView() override;

    DesignScene* design_scene() const { return main_scene; }

    DesignScene* main_scene = nullptr;
    StatusCallback project_status_bar;
    double zoom = 1.0;
    double zoom_step = 1.15;
    double zoom_min = 0.2;
    double zoom_max = 5.0;
    int scroll_step = 30;
    bool connection_mode = false;
    qreal radius = 30;
    NodeItem* start_node = nullptr;
    QString start_port;
    QString start_node_module;
    ConnectionItem* current_connection = nullptr;
    struct ConnectionStyle {
        QColor line_color{40, 40, 40};
        int line_width = 2;
        Qt::PenStyle line_style = Qt::SolidLine;
        qreal straight_len = 25;
    } default_connection_settings;
    // A connection being dragged out of a port (press on a port, release on another).
    bool port_drag = false;
    bool panning = false;
    QPoint pan_start;
    bool move_mode = false;
    BaseItem* source_item = nullptr;
    BaseItem* target_item = nullptr;

    void start_connection_mode();
    // Leaves connection mode, dropping a connection still being drawn.
    void leave_connection_mode();
    void activate_move_mode();
    void cancel_move_mode();
    void zoom_to_fit();
    // Ctrl+0, Ctrl++ and Ctrl+-: back to 1, or one step in or out within the limits.
    void reset_zoom();
    void step_zoom(bool in);
    // The limits follow the design: zoom to fit may go below `zoom_min` (or above
    // `zoom_max`), and steps from there back towards the limits are always taken.
    bool zoom_step_allowed(double next) const;
    // A status-bar label that shows the zoom as a percentage and follows every change.
    QLabel* zoom_readout(QWidget* parent);
    static QString zoom_text(double zoom);
    // Edit › Copy and Edit › Paste: the selection's subtrees, one or several.
    void copy_selection();
    void paste_selection();
    bool is_valid_move(BaseItem* source, BaseItem* target);
    void execute_move();
    // What Escape does (the main window's shortcut calls it): cancel placement, leave
    // connection mode, cancel move mode, or else clear the selection and highlights.
    void handle_escape();

    NodeItem* find_node_item(QGraphicsItem* item) const;
    NodeItem* get_node_at_pos(const QPointF& scene_point) const;
    BaseItem* get_base_item_at_pos(const QPointF& scene_point) const;
    void _highlight_item(BaseItem* item);
    void _clear_all_highlights();

    void sender(const QString& command, const QVariant& payload = QVariant(),
                const QString& channel = "Canvas");

signals:
    // After every change of `zoom` (wheel, keys, zoom to fit): the status-bar readout.
    void zoom_changed(double zoom);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double fit_zoom_ = 0; // the zoom of the last zoom to fit, 0 before one
    void _init();
    void _status(const QString& text) const;
    void _connection_press(const QPointF& scene_point);
    // The port right under the point (within a few pixels), not the wide connection-mode search.
    NodeItem* _port_under(const QPointF& scene_point) const;
    void _drop_current_connection();
    // The keys added to the canvas's own: selection, tree walk, editor, zoom; true when taken.
    bool _selection_key(QKeyEvent* event, BaseItem* first_code);
    void _select_only(BaseItem* item);
    // Ctrl+C, Ctrl+X, Ctrl+V with several subtrees selected or on the clipboard; true when taken.
    bool _several_clipboard_key(int key);
};
