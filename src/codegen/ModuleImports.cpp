/*
 * Finds the import statements in Python source and matches them against a given list of titles.
 * statements() feeds the code line by line to one lexer and joins the physical lines of a
 * statement in `pending`; once the statement is complete, read_statement() cuts it into names.
 * imported_titles() works on that result alone and does not look at the code.
 */
#include "codegen/ModuleImports.h"

#include "codegen/PyLexer.h"

#include <QRegularExpression>
#include <QSet>

namespace {
// The line without its comment and without a line-continuing backslash.
QString strip_comment(const QString& line) {
    const qsizetype hash = line.indexOf(u'#');
    QString code = hash < 0 ? line : line.left(hash);
    while (code.endsWith(u' ') || code.endsWith(u'\t'))
        code.chop(1);
    if (code.endsWith(u'\\'))
        code.chop(1);
    return code;
}

void read_statement(const QString& text, QList<ModuleImports::Statement>& out) {
    static const QRegularExpression blanks(QStringLiteral("[\\s()\\\\]+"));
    const QString s = text.simplified();
    if (s.startsWith(QLatin1String("import "))) {
        for (QString part : s.mid(7).split(u',')) {
            part = part.trimmed().section(u' ', 0, 0); // "a.b as c" -> "a.b"
            if (!part.isEmpty())
                out.append({part, {}});
        }
    } else if (s.startsWith(QLatin1String("from "))) {
        const qsizetype at = s.indexOf(QLatin1String(" import "));
        if (at < 0)
            return;
        // A relative import loses its dots: "from ..pkg.mod import (a as b, c)" gives module
        // "pkg.mod" with the names a and c, and "from . import x" gives an empty module with the
        // name x.
        QString module = s.mid(5, at - 5).trimmed();
        while (module.startsWith(u'.'))
            module.remove(0, 1);
        QStringList names;
        for (QString part : s.mid(at + 8).replace(blanks, QStringLiteral(" ")).split(u',')) {
            part = part.trimmed().section(u' ', 0, 0);
            if (!part.isEmpty() && part != u'*')
                names.append(part);
        }
        out.append({module, names});
    }
}
} // namespace

QList<ModuleImports::Statement> ModuleImports::statements(const QString& code) {
    QList<Statement> out;
    PyLexer lexer;
    QString pending; // a statement whose brackets or line continuation are still open
    bool continuing = false;
    for (const QString& raw : code.split(u'\n')) {
        // Taken before scan() moves the lexer on, so it tells whether the line starts inside a
        // string. Skipped lines have to be scanned too, or that state would be wrong for the lines
        // after them.
        const bool in_string = lexer.in_string();
        const PyLexer::Line line = lexer.scan(raw);
        if (in_string && !continuing)
            continue;
        if (continuing) {
            pending += u' ' + strip_comment(raw);
        } else {
            const QString trimmed = strip_comment(raw).trimmed();
            if (!trimmed.startsWith(QLatin1String("import ")) && !trimmed.startsWith(QLatin1String("from ")))
                continue;
            pending = trimmed;
        }
        continuing = line.continues && !lexer.in_string();
        if (!continuing) {
            read_statement(pending, out);
            pending.clear();
        }
    }
    // Code that ends inside an open bracket still gives the names read so far.
    if (!pending.isEmpty())
        read_statement(pending, out);
    return out;
}

QStringList ModuleImports::imported_titles(const QList<Statement>& statements, const QStringList& titles) {
    const QSet<QString> known(titles.begin(), titles.end());
    QStringList out;
    auto add = [&](const QString& title) {
        if (known.contains(title) && !out.contains(title))
            out.append(title);
    };
    for (const Statement& s : statements) {
        const QString last = s.module.section(u'.', -1);
        // A match on the module part ends the search: "from tools import json" gives tools only,
        // even when json is a title too.
        if (!last.isEmpty() && known.contains(last)) {
            add(last);
            continue;
        }
        for (const QString& name : s.names)
            add(name);
    }
    return out;
}
