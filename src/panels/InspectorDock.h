#pragma once

#include "panels/TodoEntries.h"

#include <QColor>
#include <QDockWidget>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QVariantMap>

struct BusMessage;
class QFrame;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TodoDialog;

// Property panel of the item last clicked on the canvas. It knows items only through
// the bus: it shows the inspector record of `BaseItem`/`dock` and answers with one
// `InspectorDock`/`refresh_item_data` when the user applies.
class InspectorDock : public QDockWidget {
    Q_OBJECT
public:
    explicit InspectorDock(QWidget* parent = nullptr);

    void clear_and_disable_item_dock();
    void load_item_data_to_dock(const QVariantMap& record);
    // The shown item changed under the dock (code saved or undone, title from code):
    // shows the new record but keeps what the user has edited and not yet applied.
    void reload_item_data(const QVariantMap& record);
    void enable_item_dock(bool enabled);
    void apply_all_changes();
    void open_todo();
    void update_todo_display();
    void on_green_flag_toggled(bool checked);
    void on_red_flag_toggled(bool checked);
    void clear_flags();
    void on_comment_changed();
    void reciver(const BusMessage& message);
    void sender(const QVariant& payload);

    // "" while the dock is empty.
    QString current_item_id() const { return current_item_id_; }
    // Replaces the shown item's to-do entries (the to-do dialog's Apply).
    void set_todo_list(const TodoEntries::List& list);

    // Header colours per kind: background and text. Fixed; the kind colour settings
    // of the canvas do not apply here.
    static const QHash<QString, QPair<QColor, QColor>>& COLOR_MAP();

    TodoEntries::List todo_list;
    bool g_flag = false;
    bool r_flag = false;
    QPointer<TodoDialog> dialog;

    QFrame* status_box = nullptr;
    QLabel* title_label = nullptr;
    QTabWidget* tabs = nullptr;
    QLabel* id_label = nullptr;
    QLabel* created_label = nullptr;
    QLabel* type_label = nullptr;
    QLineEdit* author_edit = nullptr;
    QLineEdit* revision_edit = nullptr;
    QLineEdit* title_edit = nullptr;
    QLineEdit* tag_edit = nullptr;
    QPlainTextEdit* comment_edit = nullptr;
    QPushButton* green_flag_btn = nullptr;
    QPushButton* red_flag_btn = nullptr;
    QPlainTextEdit* docstring_edit = nullptr;
    // A module's: written back as it was read (the source layout), and its package folder.
    QCheckBox* source_layout_check = nullptr;
    QLabel* package_label = nullptr;
    QPushButton* todo_btn = nullptr;
    QPushButton* apply_btn = nullptr;

private:
    QWidget* _build_general_tab();
    QWidget* _build_document_tab();
    QPushButton* _make_flag_button(const QString& tooltip, const QString& icon, const QString& fallback,
                                   const QString& checked_bg, const QString& checked_border);
    void _set_header(const QString& kind, const QString& text);
    void _set_title_editable(bool editable);
    void _update_action_buttons();
    // The editable fields as the dock shows them, in the order Apply sends them.
    QVariantMap _shown_fields() const;
    // The shown fields that differ from what was loaded: what the user edited.
    QVariantMap _edited_fields() const;
    void _show_field(const QString& key, const QVariant& value);

    QString current_item_id_;
    // The fields as loaded: Apply sends only what differs from them.
    QVariantMap loaded_fields_;
};
