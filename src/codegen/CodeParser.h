#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Result of the main-line scan: the signature as written (several lines joined with
// "\n" when it spans lines), the decorator lines met above it, and its first and last
// line index (-1 when there is no signature).
struct MainLine {
    std::optional<QString> main_line;
    QStringList decorators;
    int start = -1;
    int end = -1;
};

// Reads one item snippet by line scanning and a few regular expressions, never by a
// syntax tree, so it answers for any text, also for code that does not compile.
// Stateless; every function is total (no input makes it fail).
class CodeParser {
public:
    static MainLine _find_main_line(const QString& code);
    static std::optional<QString> get_signature_only(const QString& code,
                                                     const QString& item_type = QString());
    static QStringList get_decorators_only(const QString& code, const QString& item_type = QString());
    static std::optional<QString> extract_name(const QString& code, const QString& item_type = QString());
    static std::optional<QString> extract_parameters(const QString& code,
                                                     const QString& item_type = QString());
    static QStringList extract_body(const QString& code, const QString& item_type = QString());
    // The leading docstring after the first signature line, and the code without it.
    static std::pair<QString, QString> extract_docstring(const QString& code);
    // Decorators directly above the signature, the signature in column 0, the body
    // shifted by the signature's old indentation.
    static QString normalize_signature(const QString& code);

    // Leading U+0020 blanks; a tab counts as none.
    static int indentation(const QString& line);
};
