#pragma once

#include "panels/TodoEntries.h"

#include <QDialog>
#include <QPointer>

class InspectorDock;
class QComboBox;
class QTableWidget;
class QTextEdit;

// Editor of one item's to-do list: a table of task, priority and status.
class TodoDialog : public QDialog {
    Q_OBJECT
public:
    // `item_id` is the item the list belongs to; Apply sends the list to it even when
    // the dock has moved on to another item by then.
    explicit TodoDialog(const TodoEntries::List& todo_list, const QString& item_id = {},
                        InspectorDock* owner = nullptr);

    void load_from_list();
    void add_row(const QString& task = {}, const QString& priority = "LOW", const QString& status = "Open");
    void delete_row();
    TodoEntries::List get_data_from_table() const;
    void adjust_row_height(QTextEdit* field);
    void apply_changes();
    void close_without_save();

    // Escape and the "Close" button.
    void reject() override;

    QString item_id() const { return item_id_; }

    TodoEntries::List todo_list;
    bool changes_made = false;
    QTableWidget* table = nullptr;

    static constexpr int ROW_HEIGHT = 32;

protected:
    // The window's own close control.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _add_task();
    int _row_of(const QWidget* cell_widget) const;
    QComboBox* _make_combo(const QStringList& values, const QString& current);
    static void _color_combo(QComboBox* combo);

    QString item_id_;
    QPointer<InspectorDock> owner_;
    bool closing_ = false;
};
