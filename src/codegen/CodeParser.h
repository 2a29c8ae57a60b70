#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Result of the main-line scan: the signature as written (several lines joined with
// "\n" when it spans lines), the decorators met above it (one entry per decorator; a
// decorator whose brackets span lines is its lines joined with "\n"), and the first and
// last line index of the signature (-1 when there is none).
struct MainLine {
    std::optional<QString> main_line;
    QStringList decorators;
    int start = -1;
    int end = -1;
    // Every line index that belongs to a decorator, in order.
    QList<int> decorator_rows;
    // A definition written on one line ("def f(self): return 1"): a statement follows
    // the signature's colon, so nothing may be written under it.
    bool inline_body = false;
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
    // The line indices of extract_body's lines, for the scan `main_line` of `code`.
    static QList<int> body_rows(const QStringList& lines, const MainLine& main_line);
    // The leading docstring after the first signature line, and the code without it.
    static std::pair<QString, QString> extract_docstring(const QString& code);
    // Decorators directly above the signature, the signature in column 0, the body
    // shifted by the signature's old indentation.
    static QString normalize_signature(const QString& code);

    // Leading U+0020 blanks; a tab counts as none.
    static int indentation(const QString& line);

private:
    // The signature from its first line `start` to the ":" that ends it, read with the
    // lexer (a colon in brackets, a string or a comment ends nothing); false when the
    // header has no such colon.
    static bool _find_header_end(const QStringList& lines, int start, MainLine* result);
};
