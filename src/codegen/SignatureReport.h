#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One row of the report: name, display type ("Class", "Magic Method", "Method",
// "Function" or "Entry Point") and line number.
struct SignatureRow {
    QString name;
    QString display_type;
    int line = 0;
};

// The text listing every signature of one merged module with its line number.
class SignatureReport {
public:
    // Reads title.py in `src_folder`; a module of a package is named by its key
    // ("a/b/title", read from a/b/title.py there). When there is nothing to show, `status`
    // holds the status-bar text and `text` is empty.
    static SignatureReport for_module(const QString& module_title, const QString& src_folder);
    // The report of a file text, for a module and a file path to name in it.
    static SignatureReport from_text(const QString& module_title, const QString& file_path,
                                     const QString& text);

    QString status;
    QString dialog_title; // "Signatures - {module_title}"
    QString text;
    std::vector<SignatureRow> rows; // the entry-point row included
};
