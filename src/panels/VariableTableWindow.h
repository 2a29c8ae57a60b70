#pragma once

#include "codegen/VariableScan.h"

#include <QDialog>

#include <vector>

class QAction;
class QStatusBar;
class QTableWidget;
class QToolBar;

// The "Variable Registry" window: the variables and calls of the design's code in one
// table, exportable as CSV; a double-click opens the row's item in the code editor.
class VariableTableWindow : public QDialog {
    Q_OBJECT
public:
    explicit VariableTableWindow(QWidget* parent = nullptr);

    // The entries found in one body text (or its lines); none for blank or unparsable text,
    // and none when Python is missing (`error` then says why).
    static std::vector<VariableEntry> extract_vars(const QString& text, QString* error = nullptr);
    static std::vector<VariableEntry> extract_vars(const QStringList& lines, QString* error = nullptr);

    // Rows as maps ("name", "module", "path", "line", "code"); the scene calls this by name.
    Q_INVOKABLE void load_table_data(const QVariantList& rows);
    void load_table_data(const std::vector<VariableRow>& rows);
    void export_to_csv();
    void on_cell_clicked(int row, int column);
    void sender(const QString& command, const QVariant& payload);

    // The CSV text of the table: header, then one CR LF record per table line.
    QString csv_text() const;

    std::vector<VariableRow> current_data;
    QToolBar* toolbar = nullptr;
    QAction* csv_action = nullptr;
    QTableWidget* table = nullptr;
    QStatusBar* status_bar = nullptr;

private:
    static QString _csv_field(const QString& text);
};
