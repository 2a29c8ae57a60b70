#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The docstring standing in an item's text, as Python reads it: the string literal that is
// the first statement of a module's code or of a definition's body. Used where the text is
// written to the file as it stands (a module written back as it was read), so that the
// docstring the user edits is the one in the text.
class ItemDocstring {
public:
    // The docstring of `code` (a module's code when `module`, else a definition), cleaned as
    // `ast.get_docstring` cleans it; "" when there is none, nullopt when the literal holds an
    // escape this cannot spell out. A named character ("\N{BULLET}") is spelt by
    // `characters` (name as written -> the character); a name it lacks, or maps to a null
    // string, leaves the docstring unread.
    static std::optional<QString> read(const QString& code, bool module,
                                       const QHash<QString, QString>& characters = {});

    // The names of the named characters in the docstring of `code`, as written: only Python's
    // own table of names (its version of it) spells them exactly.
    static QStringList character_names(const QString& code, bool module);

    // `code` with `docstring` as its docstring: the literal replaced (keeping its quotes),
    // added as the first statement, or removed when `docstring` is empty (a body left
    // without a statement gets "pass"). `code` unchanged when it is no definition.
    static QString with_docstring(const QString& code, bool module, const QString& docstring);

    // What `inspect.cleandoc` makes of `text`.
    static QString cleaned(const QString& text);
};
