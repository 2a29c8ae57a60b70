#include "codegen/CodeParser.h"

#include "codegen/PyLexer.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// One row of the name and parameter tables. Rows that share a pattern share the
// compiled expression, so the fallback search in table order compiles nothing.
struct PatternRow {
    const char* kind;
    const QRegularExpression* name;
    const QRegularExpression* parameters;
    // The parameter pattern up to its "(": used to find where the parameter
    // pattern can match without letting "[^)]*" rescan the text for every "def"
    // of a long snippet that has no ")" left.
    const QRegularExpression* parameters_head;
};

// Every pattern starts at a word start: without it "@dataclass\nclass Point" names the
// class "class" (the search finds "class" inside "dataclass" and takes the next word).
QRegularExpression compile(const char* pattern) {
    QRegularExpression re(QStringLiteral("(?<!\\w)") + QString::fromLatin1(pattern),
                          QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

struct Patterns {
    QRegularExpression async_name = compile(R"(async\s+def\s+(\w+))");
    QRegularExpression def_name = compile(R"(def\s+(\w+))");
    QRegularExpression class_name = compile(R"(class\s+(\w+))");
    QRegularExpression async_params = compile(R"(async\s+def\s+\w+\s*\(([^)]*)\))");
    QRegularExpression def_params = compile(R"(def\s+\w+\s*\(([^)]*)\))");
    QRegularExpression class_params = compile(R"(class\s+\w+\s*\(([^)]*)\))");
    QRegularExpression async_head = compile(R"(async\s+def\s+\w+\s*\()");
    QRegularExpression def_head = compile(R"(def\s+\w+\s*\()");
    QRegularExpression class_head = compile(R"(class\s+\w+\s*\()");

    // NAME_PATTERNS and PARAMETER_PATTERNS: the row order is the fallback order.
    std::vector<PatternRow> rows{
        {"Async Function", &async_name, &async_params, &async_head},
        {"Function", &def_name, &def_params, &def_head},
        {"Method", &def_name, &def_params, &def_head},
        {"Static Method", &def_name, &def_params, &def_head},
        {"Class Method", &def_name, &def_params, &def_head},
        {"Magic Method", &def_name, &def_params, &def_head},
        {"Property", &def_name, &def_params, &def_head},
        {"Generator", &def_name, &def_params, &def_head},
        {"Decorator", &def_name, &def_params, &def_head},
        {"Class", &class_name, &class_params, &class_head},
        {"Abstract", &class_name, &class_params, &class_head},
        {"Mixin", &class_name, &class_params, &class_head},
        {"Dataclass", &class_name, &class_params, &class_head},
        {"Exception", &class_name, &class_params, &class_head},
        {"Enum", &class_name, &class_params, &class_head},
        {"Nested Class", &class_name, &class_params, &class_head},
        {"Descriptor", &class_name, &class_params, &class_head},
    };
};

// Each thread compiles its own: module texts are built on several threads at once, and
// the expressions' matching state is not documented as shareable between threads.
const Patterns& patterns() {
    static thread_local const Patterns p;
    return p;
}

const PatternRow* row_for(const QString& item_type) {
    if (item_type.isEmpty())
        return nullptr;
    for (const PatternRow& row : patterns().rows)
        if (item_type == QLatin1String(row.kind))
            return &row;
    return nullptr;
}

std::optional<QString> search_name(const QRegularExpression& re, const QString& code) {
    const QRegularExpressionMatch m = re.match(code);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// Same first match as `row.parameters` on `code`: the head fixes the only start at
// which the full pattern can first match, and it matches there exactly when a ")"
// follows the head.
std::optional<QString> search_parameters(const PatternRow& row, const QString& code) {
    const QRegularExpressionMatch head = row.parameters_head->match(code);
    if (!head.hasMatch() || code.indexOf(QLatin1Char(')'), head.capturedEnd()) < 0)
        return std::nullopt;
    const QRegularExpressionMatch m = row.parameters->match(code, head.capturedStart());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

bool starts_signature(const QString& trimmed) {
    return trimmed.startsWith(QLatin1String("async def")) || trimmed.startsWith(QLatin1String("def")) ||
           trimmed.startsWith(QLatin1String("class"));
}

// The stricter test of the docstring and normalisation walks: a blank must follow
// "def" and "class".
bool starts_definition(const QString& trimmed) {
    return trimmed.startsWith(QLatin1String("def ")) || trimmed.startsWith(QLatin1String("class ")) ||
           trimmed.startsWith(QLatin1String("async def"));
}

bool is_blank(const QString& line) {
    return line.trimmed().isEmpty();
}

// "def", "class" or "async def" as a keyword, not the start of a longer name.
bool is_keyword_definition(const QString& trimmed) {
    static thread_local const QRegularExpression re(QStringLiteral("^(?:async\\s+def|def|class)\\s"));
    return re.match(trimmed).hasMatch();
}

// The last line of the decorator that starts at line `first`: a decorator whose brackets
// or string stay open goes on until they close. A definition line ends it in any case,
// so unfinished text never swallows the signature below it.
int decorator_end(const QStringList& lines, int first) {
    PyLexer lexer;
    int last = first;
    PyLexer::Line scanned = lexer.scan(lines[first]);
    while (scanned.continues && last + 1 < lines.size()) {
        const QString& next = lines[last + 1];
        if (!lexer.in_string() && starts_definition(next.trimmed()))
            break;
        ++last;
        scanned = lexer.scan(next);
    }
    return last;
}

// The index of the closing `quote` in `line` from `from` on (a backslash escapes the
// character after it), or -1.
qsizetype closing_quote(const QString& line, qsizetype from, const QString& quote) {
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i;
        else if (QStringView(line).mid(i).startsWith(quote))
            return i;
    }
    return -1;
}

// What stays in the code of the text after a docstring's closing quotes: a comment, or
// the statements after a ";"; "" for nothing, or for words, which Python would refuse
// anyway. Nothing when an operator or a bracket goes on with the string: it is part of
// an expression then, no docstring.
std::optional<QString> statement_after_string(const QString& rest) {
    const QString t = rest.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
        return t;
    if (t.startsWith(QLatin1Char(';')))
        return t.mid(1).trimmed();
    if (t.at(0).isLetterOrNumber() || t.at(0) == QLatin1Char('_'))
        return QString();
    return std::nullopt;
}

int leading_white(const QString& line) {
    int n = 0;
    while (n < line.size() && (line.at(n) == QLatin1Char(' ') || line.at(n) == QLatin1Char('\t')))
        ++n;
    return n;
}

} // namespace

int CodeParser::indentation(const QString& line) {
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

MainLine CodeParser::_find_main_line(const QString& code) {
    MainLine result;
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char('@'))) {
            const int last = decorator_end(lines, i);
            QStringList parts;
            for (int j = i; j <= last; ++j) {
                parts << lines[j];
                result.decorator_rows << j;
            }
            result.decorators << parts.join(QLatin1Char('\n')).trimmed();
            i = last;
            continue;
        }
        if (!starts_signature(trimmed))
            continue;
        result.start = i;
        if (is_keyword_definition(trimmed) && _find_header_end(lines, i, &result))
            return result;
        if (trimmed.endsWith(QLatin1Char(':'))) {
            result.main_line = lines[i];
            result.end = i;
            return result;
        }
        QStringList collected{lines[i]};
        int end = int(lines.size()) - 1;
        for (int j = i + 1; j < lines.size(); ++j) {
            const QString t = lines[j].trimmed();
            if (t.isEmpty())
                continue;
            collected << lines[j];
            if (t.endsWith(QLatin1Char(':'))) { // also covers a line that is ":" alone
                end = j;
                break;
            }
        }
        result.main_line = collected.join(QLatin1Char('\n'));
        result.end = end;
        return result;
    }
    return result;
}

bool CodeParser::_find_header_end(const QStringList& lines, int start, MainLine* result) {
    PyLexer lexer;
    QStringList collected;
    for (int j = start; j < lines.size(); ++j) {
        const PyLexer::Line scanned = lexer.scan(lines[j]);
        if (!lines[j].trimmed().isEmpty() || scanned.starts_in_string)
            collected << lines[j];
        if (scanned.colon >= 0) {
            result->inline_body = !PyLexer::is_blank_or_comment(QStringView(lines[j]).mid(scanned.colon + 1));
            // A body on the header's line that goes on below ("\", brackets, a string) is that line.
            PyLexer::Line more = scanned;
            while (result->inline_body && more.continues && j + 1 < lines.size()) {
                collected << lines[++j];
                more = lexer.scan(lines[j]);
            }
            result->main_line = collected.join(QLatin1Char('\n'));
            result->end = j;
            return true;
        }
        if (!scanned.continues)
            return false; // a header without its colon: read it the plain way
    }
    return false;
}

std::optional<QString> CodeParser::get_signature_only(const QString& code, const QString&) {
    const MainLine ml = _find_main_line(code);
    if (!ml.main_line)
        return std::nullopt;
    return ml.main_line->trimmed();
}

QStringList CodeParser::get_decorators_only(const QString& code, const QString&) {
    return _find_main_line(code).decorators;
}

std::optional<QString> CodeParser::extract_name(const QString& code, const QString& item_type) {
    if (const PatternRow* row = row_for(item_type))
        if (auto name = search_name(*row->name, code))
            return name;
    const QRegularExpression* last = nullptr;
    for (const PatternRow& row : patterns().rows) {
        if (row.name == last)
            continue; // the same pattern as the row before cannot match now
        last = row.name;
        if (auto name = search_name(*row.name, code))
            return name;
    }
    return std::nullopt;
}

std::optional<QString> CodeParser::extract_parameters(const QString& code, const QString& item_type) {
    if (const PatternRow* row = row_for(item_type))
        if (auto params = search_parameters(*row, code))
            return params;
    const QRegularExpression* last = nullptr;
    for (const PatternRow& row : patterns().rows) {
        if (row.parameters == last)
            continue;
        last = row.parameters;
        if (auto params = search_parameters(row, code))
            return params;
    }
    return std::nullopt;
}

QStringList CodeParser::extract_body(const QString& code, const QString&) {
    const MainLine ml = _find_main_line(code);
    if (!ml.main_line)
        return {};
    const QStringList lines = code.split(QLatin1Char('\n'));
    QStringList body;
    for (int row : body_rows(lines, ml))
        body << lines[row];
    return body;
}

QList<int> CodeParser::body_rows(const QStringList& lines, const MainLine& ml) {
    if (!ml.main_line)
        return {};
    QList<int> body;
    for (int i = 0; i < lines.size(); ++i) {
        if (i >= ml.start && i <= ml.end)
            continue;
        // The item's own decorators are the lines of the scan's decorators above the
        // main line; a body line that repeats a decorator's text stays.
        if (i < ml.start && ml.decorator_rows.contains(i))
            continue;
        body << i;
    }
    while (!body.isEmpty() && is_blank(lines[body.front()]))
        body.removeFirst();
    while (!body.isEmpty() && is_blank(lines[body.back()]))
        body.removeLast();

    for (int row : body) {
        const QString& line = lines[row];
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        const QString text = (hash < 0 ? line : line.left(hash)).trimmed();
        if (!text.isEmpty() && text != QLatin1String("pass"))
            return body;
    }
    return {};
}

std::pair<QString, QString> CodeParser::extract_docstring(const QString& code) {
    if (code.isEmpty())
        return {QString(), QString()};
    const QStringList lines = code.split(QLatin1Char('\n'));
    int sig = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (starts_definition(lines[i].trimmed())) {
            sig = i;
            break;
        }
    }
    if (sig < 0)
        return {QString(), code};

    int next = sig + 1;
    while (next < lines.size() && is_blank(lines[next]))
        ++next;
    if (next >= lines.size())
        return {QString(), code};

    const QString opening = lines[next].trimmed();
    QString quote;
    if (opening.startsWith(QLatin1String("\"\"\"")))
        quote = QStringLiteral("\"\"\"");
    else if (opening.startsWith(QLatin1String("'''")))
        quote = QStringLiteral("'''");
    else
        return {QString(), code};

    QStringList doc;
    int after = next + 1; // first line kept after the docstring
    QString rest;         // what follows the closing quotes on their line
    if (const qsizetype close = closing_quote(opening, 3, quote); close >= 0) {
        const QString text = opening.mid(3, close - 3).trimmed();
        if (!text.isEmpty())
            doc << text;
        rest = opening.mid(close + 3);
    } else {
        const QString first = opening.mid(3).trimmed();
        if (!first.isEmpty())
            doc << first;
        after = int(lines.size());
        for (int j = next + 1; j < lines.size(); ++j) {
            const qsizetype end = closing_quote(lines[j], 0, quote);
            if (end >= 0) {
                const QString text = lines[j].left(end).trimmed();
                if (!text.isEmpty())
                    doc << text;
                rest = lines[j].mid(end + 3);
                after = j + 1;
                break;
            }
            const QString text = lines[j].trimmed();
            if (!text.isEmpty())
                doc << text;
        }
    }
    // A comment or a further statement after the closing quotes stays in the code, where
    // the docstring stood; any other text makes the string part of an expression.
    const std::optional<QString> kept_rest = statement_after_string(rest);
    if (!kept_rest)
        return {QString(), code};

    QStringList kept = lines.mid(0, next);
    if (!kept_rest->isEmpty())
        kept << lines[next].left(leading_white(lines[next])) + *kept_rest;
    kept << lines.mid(after);
    return {doc.join(QLatin1Char('\n')).trimmed(), kept.join(QLatin1Char('\n'))};
}

QString CodeParser::normalize_signature(const QString& code) {
    if (code.isEmpty())
        return code;
    const QStringList lines = code.split(QLatin1Char('\n'));
    QList<std::pair<int, int>> decorators; // first and last line of each
    int sig = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char('@'))) {
            decorators.append({i, decorator_end(lines, i)});
            i = decorators.back().second;
            continue;
        }
        if (starts_definition(trimmed)) {
            sig = i;
            break;
        }
    }
    if (sig < 0)
        return code;

    const int sig_indent = indentation(lines[sig]);
    // Lines below the signature keep their indentation relative to the signature; a line
    // inside a string is the string's text and stays as written.
    const std::vector<bool> in_string =
        sig_indent > 0 ? PyLexer::string_lines(lines) : std::vector<bool>(size_t(lines.size()), false);
    const auto shifted = [&](int i) {
        const QString& line = lines[i];
        return in_string[size_t(i)] || is_blank(line) || indentation(line) <= sig_indent
                   ? line
                   : line.mid(sig_indent);
    };
    const int first_decorator = decorators.isEmpty() ? -1 : decorators.front().first;
    QStringList out;
    out.reserve(lines.size());
    if (first_decorator >= 0)
        for (int i = 0; i < first_decorator; ++i)
            out << lines[i];
    for (const auto& [first, last] : decorators) {
        out << lines[first].trimmed();
        for (int i = first + 1; i <= last; ++i) // up to the signature's indentation
            out << (in_string[size_t(i)] ? lines[i]
                                         : lines[i].mid(std::min(indentation(lines[i]), sig_indent)));
    }
    out << lines[sig].trimmed();
    qsizetype next_decorator = 0; // decorators are in line order
    for (int i = std::max(first_decorator, 0); i < sig; ++i) {
        if (next_decorator < decorators.size() && decorators[next_decorator].first == i) {
            i = decorators[next_decorator++].second;
            continue;
        }
        if (!is_blank(lines[i]))
            out << lines[i];
    }
    for (int i = sig + 1; i < lines.size(); ++i)
        out << shifted(i);
    return out.join(QLatin1Char('\n'));
}
