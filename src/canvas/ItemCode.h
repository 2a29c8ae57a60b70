#pragma once

#include <QString>

#include <optional>
#include <utility>

// The readings of an item's snippet that drawing and interaction need, taken from the
// code parser.
namespace ItemCode {

std::optional<QString> name(const QString& code, const QString& kind);
std::optional<QString> signature(const QString& code, const QString& kind);
std::optional<QString> parameters(const QString& code, const QString& kind);
// Code coming back from an editor: its docstring and the code to keep. A definition is
// normalised and its leading docstring split off; the code of a module or an entry point
// is no definition and is kept as written, with no docstring taken out of it. `as_read`
// (the module is written back as it was read): every code is kept as written, and the
// docstring is the one Python reads in it (the helper spells named characters); none, and
// why, when it cannot be read.
struct Returned {
    std::optional<QString> docstring;
    QString code;
    QString why_unread;
};
Returned returned_code(const QString& code, const QString& kind, bool as_read = false);
// The code of an item written to its file as it stands (its module written back as it was
// read) with `docstring` in place of the one it holds; an entry point has none.
QString with_docstring(const QString& code, const QString& kind, const QString& docstring);

} // namespace ItemCode
