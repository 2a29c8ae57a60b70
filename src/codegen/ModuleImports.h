#pragma once

#include <QString>
#include <QStringList>

// The modules a module's own code imports: the names of its `import` and `from ... import`
// statements, read by tokens (statements inside strings do not count), at any depth (an
// import under `try:` counts too).
class ModuleImports {
public:
    struct Statement {
        QString module;    // dotted, leading dots of a relative import removed ("" for "from . import")
        QStringList names; // the names imported by a `from` statement
    };
    static QList<Statement> statements(const QString& code);

    // The titles among `titles` that the statements name: the last part of a dotted module
    // name, or else a name imported from a package ("from json import scanner").
    static QStringList imported_titles(const QList<Statement>& statements, const QStringList& titles);
};
