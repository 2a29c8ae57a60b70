#include "canvas/ItemCode.h"

#include "canvas/ItemKinds.h"
#include "codegen/CodeParser.h"
#include "codegen/ItemDocstring.h"

namespace ItemCode {

std::optional<QString> name(const QString& code, const QString& kind) {
    return CodeParser::extract_name(code, kind);
}

std::optional<QString> signature(const QString& code, const QString& kind) {
    return CodeParser::get_signature_only(code, kind);
}

std::optional<QString> parameters(const QString& code, const QString& kind) {
    return CodeParser::extract_parameters(code, kind);
}

std::pair<QString, QString> returned_code(const QString& code, const QString& kind, bool as_read) {
    if (kind == QLatin1String("Entry Point"))
        return {QString(), code};
    if (as_read)
        return {ItemDocstring::read(code, ItemKinds::is_root(kind)).value_or(QString()), code};
    if (ItemKinds::is_root(kind))
        return {QString(), code};
    const QString normalized = CodeParser::normalize_signature(code);
    auto [doc, rest] = CodeParser::extract_docstring(normalized);
    return {doc, rest.isEmpty() ? normalized : rest};
}

QString with_docstring(const QString& code, const QString& kind, const QString& docstring) {
    if (kind == QLatin1String("Entry Point"))
        return code;
    return ItemDocstring::with_docstring(code, ItemKinds::is_root(kind), docstring);
}

} // namespace ItemCode
