/*
 * Fills a read-only table with variable rows and offers two ways on from there: a double-click and
 * a CSV export. load_table_data builds the cells and keeps the same rows in current_data, so a
 * table row is also an index there; on_cell_clicked uses it to send an item title over the bus.
 * The export instead reads the table cells through csv_text and writes the result to a chosen
 * file. extract_vars is separate from all this: it is static and passes body text to VariableScan.
 */
#include "panels/VariableTableWindow.h"

#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/Bus.h"
#include "core/Dialogs.h"

#include <QAction>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

VariableTableWindow::VariableTableWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Variable Registry");
    setMinimumSize(1300, 600);
    setModal(false);
    // Closing the window deletes it, so a plain pointer to it kept elsewhere would dangle; a
    // QPointer becomes null.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(10, 10, 10, 10);

    toolbar = new QToolBar("Main Toolbar", this);
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(20, 20));
    csv_action = new QAction(QIcon(AppPaths::image("csv.png")), QString(), this);
    csv_action->setShortcut(QKeySequence("Ctrl+E"));
    connect(csv_action, &QAction::triggered, this, &VariableTableWindow::export_to_csv);
    toolbar->addAction(csv_action);
    layout->addWidget(toolbar);

    table = new QTableWidget(0, 4, this);
    table->setHorizontalHeaderLabels({"Name", "Path", "Line", "Code"});
    const int widths[] = {150, 400, 60, 600};
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, widths[c]);
    QFont header_font("Segoe UI", 9);
    header_font.setBold(true);
    table->horizontalHeader()->setFont(header_font);
    table->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: #2c3e50; color: #ecf0f1; padding: 6px; border: none; }");
    table->setAlternatingRowColors(true);
    table->setShowGrid(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // a double-click opens the item's editor, so cells are not edited in place
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFont(QFont("Segoe UI", 9));
    table->setStyleSheet("QTableWidget { background-color: #ffffff; alternate-background-color: #f8f9fa;"
                         " gridline-color: #dee2e6; font-family: 'Segoe UI'; font-size: 9pt;"
                         " border: 1px solid #d0d0d0; }"
                         "QTableWidget::item:selected { background-color: #3498db; color: white; }"
                         "QTableWidget::item:hover { background-color: #e8f4f8; }");
    connect(table, &QTableWidget::cellDoubleClicked, this, &VariableTableWindow::on_cell_clicked);
    layout->addWidget(table);

    status_bar = new QStatusBar(this);
    status_bar->showMessage("Ready");
    layout->addWidget(status_bar);
}

std::vector<VariableEntry> VariableTableWindow::extract_vars(const QString& text, QString* error) {
    // Blank text returns before the scan, and error is left untouched.
    if (text.trimmed().isEmpty())
        return {};
    // The scan takes a list of bodies. One is passed, so the first result is the answer; an empty
    // outer vector means there are no entries.
    std::vector<std::vector<VariableEntry>> found = VariableScan::python_body_variables({text}, error);
    return found.empty() ? std::vector<VariableEntry>{} : std::move(found.front());
}

std::vector<VariableEntry> VariableTableWindow::extract_vars(const QStringList& lines, QString* error) {
    // The lines are scanned as one text, so a statement that spans several of them stays whole.
    return extract_vars(lines.join(QLatin1Char('\n')), error);
}

void VariableTableWindow::load_table_data(const QVariantList& rows) {
    load_table_data(VariableScan::from_variant(rows));
}

void VariableTableWindow::load_table_data(const std::vector<VariableRow>& rows) {
    // With no rows, the table, current_data and the status text keep what they had.
    if (rows.empty())
        return;
    const QFont name_font("Segoe UI", 9, QFont::Medium);
    const QFont mono("Consolas", 8);
    table->setUpdatesEnabled(false);
    // The rows must exist before setItem can fill them. Setting the count also drops surplus rows
    // of a longer earlier load.
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const VariableRow& row = rows[size_t(r)];
        auto* name = new QTableWidgetItem(row.name);
        name->setFont(name_font);
        auto* path = new QTableWidgetItem(row.path);
        path->setFont(mono);
        // The tool tip gives the whole path where the column cuts it off; the code cell gets one
        // for the same reason.
        path->setToolTip(row.path);
        const QString number = QString::number(row.line);
        auto* line = new QTableWidgetItem(number);
        line->setFont(mono);
        line->setTextAlignment(Qt::AlignCenter);
        line->setToolTip(number);
        auto* code = new QTableWidgetItem(row.code);
        code->setFont(mono);
        code->setToolTip(row.code);
        table->setItem(r, 0, name);
        table->setItem(r, 1, path);
        table->setItem(r, 2, line);
        table->setItem(r, 3, code);
    }
    table->setUpdatesEnabled(true);
    // on_cell_clicked looks rows up here by table row number, so the table must keep this order.
    // Sorting the table alone would make a double-click send another row's title.
    current_data = rows;
    status_bar->showMessage(QString("Loaded %1 items").arg(rows.size()));
}

void VariableTableWindow::on_cell_clicked(int row, int) {
    if (row < 0 || size_t(row) >= current_data.size())
        return;
    // The last part of the path is the title: "Main -> Parser -> read" gives "read". A path
    // without the separator is used whole.
    const QString title = current_data[size_t(row)].path.split(QStringLiteral(" -> ")).last().trimmed();
    sender("item clicked", QVariantList{title});
}

void VariableTableWindow::sender(const QString& command, const QVariant& payload) {
    get_bus().send("VariableTableWindow", command, payload);
}

QString VariableTableWindow::_csv_field(const QString& text) {
    // A comma, a quote or a line break would be misread in a bare field; a text without them is
    // written as it is.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, so that a "b", c becomes "a ""b"",
    // c". In the other order the outer quotes would be doubled too.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString VariableTableWindow::csv_text() const {
    QString out = QStringLiteral("Name,Path,Line,Code\r\n");
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < 4; ++c) {
            const QTableWidgetItem* cell = table->item(r, c);
            // A cell without an item becomes an empty field, so each record keeps its four
            // columns.
            fields << _csv_field(cell ? cell->text() : QString());
        }
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

void VariableTableWindow::export_to_csv() {
    const QString file_path = dialogs().save_file(this, "Export to CSV", QString(), "CSV Files (*.csv)");
    // An empty path means that no file was chosen, and the export ends without a message.
    if (file_path.isEmpty())
        return;
    // The result is empty on success and otherwise holds the reason, which goes into the error
    // message.
    const QString write_error = AtomicFile::write(file_path, csv_text().toUtf8());
    if (!write_error.isEmpty()) {
        dialogs().critical(this, "Error", "Export failed:\n" + write_error);
        return;
    }
    dialogs().information(this, "Success", "Exported to:\n" + file_path);
    status_bar->showMessage("Export completed", 3000);
}
