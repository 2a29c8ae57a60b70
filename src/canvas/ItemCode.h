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
// Code coming back from an editor: (its docstring, the code to keep). A definition is
// normalised and its leading docstring split off; the code of a module or an entry point
// is no definition and is kept as written, with no docstring taken out of it.
std::pair<QString, QString> returned_code(const QString& code, const QString& kind);

} // namespace ItemCode
