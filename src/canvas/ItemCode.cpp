/*
 * Forwards each reading of a snippet unchanged to one CodeParser function, keeping no state and
 * adding no checks, so parser changes and empty optionals reach the callers of these functions
 * directly.
 */
#include "canvas/ItemCode.h"

#include "codegen/CodeParser.h"

namespace ItemCode {

std::optional<QString> name(const QString& code, const QString& kind) { return CodeParser::extract_name(code, kind); }

std::optional<QString> signature(const QString& code, const QString& kind) {
    return CodeParser::get_signature_only(code, kind);
}

std::optional<QString> parameters(const QString& code, const QString& kind) {
    return CodeParser::extract_parameters(code, kind);
}

QString normalize_signature(const QString& code) { return CodeParser::normalize_signature(code); }

std::pair<QString, QString> split_docstring(const QString& code) { return CodeParser::extract_docstring(code); }

} // namespace ItemCode
