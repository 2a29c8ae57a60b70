/*
 * Lists the signatures of a Python module file as a fixed-width text table, with the same rows
 * kept as data. for_module turns a module title into a path under the source folder, reads the
 * file and hands its text to from_text, which can also be called with a text already in hand.
 * from_text runs each line through one lexer, asks LineMapper whether it is a signature, and adds
 * a table line and a row together so the two stay in step.
 */
#include "codegen/SignatureReport.h"

#include "codegen/LineMapper.h"
#include "codegen/ProjectPaths.h"
#include "codegen/PyLexer.h"

#include <QDir>
#include <QFileInfo>

namespace {
// leftJustified pads but does not cut, so a name of 45 characters pushes its type and line columns
// 5 places to the right.
QString row_text(const QString& name, const QString& type, const QString& line) {
    return name.leftJustified(40) + QLatin1Char(' ') + type.leftJustified(20) + QLatin1Char(' ') +
           line.leftJustified(10);
}

// A type that matches none of the three tests, the empty one included, comes out as Function.
QString display_type(const QString& type) {
    if (type == QLatin1String("class"))
        return QStringLiteral("Class");
    if (type == QLatin1String("magic_method"))
        return QStringLiteral("Magic Method");
    if (type == QLatin1String("method"))
        return QStringLiteral("Method");
    return QStringLiteral("Function");
}
} // namespace

SignatureReport SignatureReport::for_module(const QString& module_title, const QString& src_folder) {
    SignatureReport report;
    if (src_folder.isEmpty()) {
        report.status = QStringLiteral("Source path not found!");
        return report;
    }
    // For the title a/b/title the package part is a/b and the file part is title; a title without
    // a slash has an empty package part.
    const QString folder = ProjectPaths::package_folder(src_folder, module_title.section(u'/', 0, -2));
    const QString path = folder.isEmpty() ? QString() : ProjectPaths::module_file(folder, module_title.section(u'/', -1));
    // A refused title names no file inside the folder: nothing outside it is read.
    const std::optional<QString> text =
        !path.isEmpty() && QFileInfo(path).isFile() ? LineMapper::read_module_file(path) : std::nullopt;
    if (!text) {
        report.status =
            QStringLiteral("File not found: %1")
                .arg(path.isEmpty() ? QDir::cleanPath(QDir(src_folder).filePath(module_title + ".py"))
                                    : path);
        return report;
    }
    return from_text(module_title, path, *text);
}

SignatureReport SignatureReport::from_text(const QString& module_title, const QString& file_path,
                                           const QString& text) {
    SignatureReport report;
    report.dialog_title = QStringLiteral("Signatures - %1").arg(module_title);
    const QString equals(80, QLatin1Char('='));
    const QString dashes(80, QLatin1Char('-'));
    QStringList out{equals,
                    QStringLiteral("🔍 SIGNATURE LINE NUMBERS"),
                    equals,
                    QString(),
                    QStringLiteral("📦 MODULE: %1").arg(module_title),
                    QStringLiteral("   File: %1").arg(file_path),
                    dashes,
                    row_text(QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Line")),
                    dashes};
    const QStringList lines = LineMapper::file_lines(text);
    bool has_entry = false;
    PyLexer lexer;
    for (int i = 0; i < lines.size(); ++i) {
        // The lexer carries string state from line to line, so it must see each line, in order,
        // before any test skips one.
        if (lexer.scan(lines[i]).starts_in_string)
            continue; // the text of a docstring, such as the merge's own blocks
        const QString trimmed = lines[i].trimmed();
        if (trimmed.contains(QLatin1String("if __name__")) && trimmed.contains(QLatin1String("\"__main__\"")))
            has_entry = true;
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const SignatureRecord sig = LineMapper::detect_signature(trimmed);
        if (!sig.is_signature)
            continue;
        SignatureRow row{sig.name.value_or(QString()), display_type(sig.type.value_or(QString())), i + 1};
        out << row_text(row.name, row.display_type, QString::number(row.line));
        report.rows.push_back(row);
    }
    out << dashes;
    if (has_entry) {
        // has_entry is a flag, so several matching lines still give one row, placed last.
        SignatureRow row{QStringLiteral("__main__ (Entry Point)"), QStringLiteral("Entry Point"),
                         int(lines.size())};
        out << row_text(row.name, row.display_type, QString::number(row.line));
        report.rows.push_back(row);
    }
    // The count comes from rows, so two functions and an entry point give 3.
    out << dashes << QStringLiteral("Total signatures found: %1").arg(report.rows.size()) << equals;
    report.text = out.join(QLatin1Char('\n'));
    return report;
}
