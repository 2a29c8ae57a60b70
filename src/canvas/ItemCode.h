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
QString normalize_signature(const QString& code);
// (docstring, code without it)
std::pair<QString, QString> split_docstring(const QString& code);

} // namespace ItemCode
