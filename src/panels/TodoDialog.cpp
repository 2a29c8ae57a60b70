#include "panels/TodoDialog.h"

#include "core/Bus.h"
#include "core/Dialogs.h"
#include "panels/InspectorDock.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

TodoDialog::TodoDialog(const TodoEntries::List& list, const QString& item_id, InspectorDock* owner)
    : QDialog(owner), todo_list(list), item_id_(item_id), owner_(owner) {
    setWindowFlag(Qt::Window);
    setWindowTitle("Todo List Manager");
    resize(750, 450);

    table = new QTableWidget(0, 3, this);
    table->setHorizontalHeaderLabels({"Task", "Priority", "Status"});
    // The task column takes the width that the two fixed columns leave, so resizing the window can
    // rewrap the tasks and change their row heights.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    table->setColumnWidth(1, 120);
    table->setColumnWidth(2, 120);
    table->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* add_btn = new QPushButton("Add Task", this);
    auto* delete_btn = new QPushButton("Delete Selected", this);
    auto* apply_btn = new QPushButton("Apply", this);
    auto* close_btn = new QPushButton("Close", this);
    // No default button: Return inside a task field is a line break, not Apply.
    for (QPushButton* b : {add_btn, delete_btn, apply_btn, close_btn})
        b->setAutoDefault(false);
    add_btn->setObjectName("add_btn");
    delete_btn->setObjectName("delete_btn");
    apply_btn->setObjectName("apply_btn");
    close_btn->setObjectName("close_btn");
    connect(add_btn, &QPushButton::clicked, this, &TodoDialog::_add_task);
    connect(delete_btn, &QPushButton::clicked, this, &TodoDialog::delete_row);
    connect(apply_btn, &QPushButton::clicked, this, &TodoDialog::apply_changes);
    connect(close_btn, &QPushButton::clicked, this, &TodoDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_btn);
    buttons->addWidget(delete_btn);
    buttons->addStretch(1);
    buttons->addWidget(apply_btn);
    buttons->addWidget(close_btn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addLayout(buttons);

    load_from_list();
}

void TodoDialog::load_from_list() {
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    // value() gives an empty text for a cell that a short entry lacks, and the display helpers
    // turn that into LOW and Open.
    for (const QStringList& entry : todo_list)
        add_row(entry.value(0), TodoEntries::display_priority(entry.value(1)),
                TodoEntries::display_status(entry.value(2)));
    table->setUpdatesEnabled(true);
}

QComboBox* TodoDialog::_make_combo(const QStringList& values, const QString& current) {
    auto* combo = new QComboBox;
    combo->addItems(values);
    QFont bold = combo->font();
    bold.setBold(true);
    combo->setFont(bold);
    // A combo box that is not editable ignores a text missing from its list, so add_row passes the
    // value through the display helpers first.
    combo->setCurrentText(current);
    // Coloured once by hand, because the change signal is connected only afterwards. The combo box
    // is the context of that connection, which therefore ends with it.
    _color_combo(combo);
    connect(combo, &QComboBox::currentTextChanged, combo, [combo] { _color_combo(combo); });
    return combo;
}

void TodoDialog::_color_combo(QComboBox* combo) {
    combo->setStyleSheet(QString("QComboBox { color: %1; font-weight: bold; }")
                             .arg(TodoEntries::color_of(combo->currentText()).name()));
}

void TodoDialog::add_row(const QString& task, const QString& priority, const QString& status) {
    const QString text = task == "False" || task == "None" ? QString() : task;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setRowHeight(row, ROW_HEIGHT);

    auto* field = new QTextEdit;
    field->setAcceptRichText(false);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->document()->setDocumentMargin(2);
    field->setPlainText(text);
    field->installEventFilter(this);
    connect(field, &QTextEdit::textChanged, this, [this, field] { adjust_row_height(field); });
    table->setCellWidget(row, 0, field);
    table->setCellWidget(row, 1,
                         _make_combo(TodoEntries::priorities(), TodoEntries::display_priority(priority)));
    table->setCellWidget(row, 2, _make_combo(TodoEntries::statuses(), TodoEntries::display_status(status)));
    // The text was set before textChanged was connected, and _row_of finds the field only once it
    // sits in the table, so the first height has to be set here.
    adjust_row_height(field);
}

int TodoDialog::_row_of(const QWidget* cell_widget) const {
    // Rows shift when one above is deleted, so the row is looked up, never remembered.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellWidget(r, 0) == cell_widget)
            return r;
    return -1;
}

void TodoDialog::adjust_row_height(QTextEdit* field) {
    const int row = _row_of(field);
    // A field that is not in the table has no row to size.
    if (row < 0)
        return;
    // Lay the text out at the field's own width now: on a resize the field wraps its
    // text only after event filters have run.
    QTextDocument* doc = field->document();
    // The frame takes its width on both sides, so the text gets what is left between them.
    const int width = field->width() - 2 * field->frameWidth();
    if (width > 0 && !qFuzzyCompare(doc->textWidth(), qreal(width)))
        doc->setTextWidth(width);
    // A document 20 high gives max(32, 20 + 12) = 32; one 50.3 high is rounded up to 51 and gives
    // 63. A row is thus never set lower than ROW_HEIGHT.
    const int height = std::max(ROW_HEIGHT, int(std::ceil(doc->size().height())) + 12);
    // Sizes are set only when they differ. Changing the height resizes the field, and its resize
    // event leads back here through eventFilter; the comparison ends that cycle.
    if (table->rowHeight(row) != height)
        table->setRowHeight(row, height);
    if (field->height() != height)
        field->setFixedHeight(height);
}

bool TodoDialog::eventFilter(QObject* watched, QEvent* event) {
    // A new column width rewraps the task text, which changes the height it needs.
    if (event->type() == QEvent::Resize)
        if (auto* field = qobject_cast<QTextEdit*>(watched))
            adjust_row_height(field);
    return QDialog::eventFilter(watched, event);
}

void TodoDialog::_add_task() {
    add_row();
    // add_row appends, so the new task is in the last row.
    const int row = table->rowCount() - 1;
    if (auto* field = qobject_cast<QTextEdit*>(table->cellWidget(row, 0))) {
        field->setFocus();
        field->selectAll();
    }
    table->setCurrentCell(row, 0);
    changes_made = true;
}

void TodoDialog::delete_row() {
    // The current row is -1 when the table has none, and then nothing is removed. Otherwise the
    // rows below move up by one.
    const int row = table->currentRow();
    if (row >= 0)
        table->removeRow(row);
}

TodoEntries::List TodoDialog::get_data_from_table() const {
    TodoEntries::List out;
    for (int r = 0; r < table->rowCount(); ++r) {
        auto* field = qobject_cast<QTextEdit*>(table->cellWidget(r, 0));
        auto* priority = qobject_cast<QComboBox*>(table->cellWidget(r, 1));
        auto* status = qobject_cast<QComboBox*>(table->cellWidget(r, 2));
        // A missing cell widget gives the same values as a new row: an empty task, LOW and Open.
        out.append({field ? field->toPlainText() : QString(),
                    priority ? priority->currentText() : QString("LOW"),
                    status ? status->currentText() : QString("Open")});
    }
    return out;
}

void TodoDialog::apply_changes() {
    todo_list = get_data_from_table();
    changes_made = false;
    // The dock keeps the list of the item it shows; only that list may change here.
    if (owner_ && owner_->current_item_id() == item_id_ && !item_id_.isEmpty())
        owner_->set_todo_list(todo_list);
    // The bus message names the item, so it is sent whether or not the dock still shows that item.
    // Without an identifier there is no item to address.
    if (!item_id_.isEmpty())
        get_bus().send(
            "InspectorDock", "refresh_item_data",
            QVariantList{item_id_, QVariantMap{{"todo_list", TodoEntries::to_variant(todo_list)}}});
    dialogs().information(this, "Success", "Todo list saved to item!");
}

void TodoDialog::close_without_save() {
    // The base class is called by name because this class's own reject would ask the question. The
    // flag lets a close event that follows pass without asking either.
    closing_ = true;
    QDialog::reject();
}

void TodoDialog::reject() {
    // Only an explicit Yes drops the edits; any other answer leaves the dialog open with its table
    // as it was.
    if (changes_made &&
        dialogs().question(this, "Unsaved Changes", "You have unsaved changes. Close without saving?",
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    close_without_save();
}

// QDialog's own closeEvent would call the virtual reject, which asks a different question.
// Handling the event here and calling QDialog::reject by name means the user is asked once, with
// saving as a choice.
void TodoDialog::closeEvent(QCloseEvent* event) {
    if (closing_ || !changes_made) {
        closing_ = true;
        QDialog::reject();
        event->accept();
        return;
    }
    const auto answer =
        dialogs().question(this, "Unsaved Changes", "Save changes before closing?",
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    // NoButton, an answer without a choice, counts as Cancel: the window stays open and keeps the
    // edits.
    if (answer == QMessageBox::Cancel || answer == QMessageBox::NoButton) {
        event->ignore();
        return;
    }
    // Yes stores the edits before the dialog closes; No goes straight on to closing and drops
    // them.
    if (answer == QMessageBox::Yes)
        apply_changes();
    closing_ = true;
    QDialog::reject();
    event->accept();
}
