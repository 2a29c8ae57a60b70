/*
 * Takes an item's snippet apart and puts it together again, choosing the route by kind. The short
 * lookups go straight to CodeParser. returned_code splits edited text into a docstring and the
 * code to keep, and with_docstring writes a docstring back through ItemDocstring. Where code is
 * kept as written, reading has two steps: the named characters are collected and spelt by the
 * Python helper, then the docstring is read with that table.
 */
#include "canvas/ItemCode.h"

#include "canvas/ItemKinds.h"
#include "codegen/CodeParser.h"
#include "codegen/ItemDocstring.h"
#include "python/PythonService.h"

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

namespace {
// The docstring Python reads in `code`; the names of its named characters are Python's own,
// so the helper spells them.
Returned read_as_python_does(const QString& code, bool module) {
    Returned out{std::nullopt, code, QString()};
    const QStringList names = ItemDocstring::character_names(code, module);
    QHash<QString, QString> characters;
    if (!names.isEmpty()) {
        nlohmann::json asked = nlohmann::json::array();
        for (const QString& name : names)
            asked.push_back(name.toStdString());
        const PythonService::Reply reply = python_service().call("character_names", {{"names", asked}}, 5000);
        const nlohmann::json spelt = reply.ok ? reply.result.value("characters", nlohmann::json()) : nlohmann::json();
        // Characters are matched to names by position, so the loop ends with the shorter list, and
        // a reply that is no array adds nothing. An entry that is not a string leaves its name out
        // of the table, which the check below then reports.
        for (size_t i = 0; spelt.is_array() && i < spelt.size() && i < size_t(names.size()); ++i)
            if (spelt[i].is_string())
                characters.insert(names[qsizetype(i)], QString::fromStdString(spelt[i].get<std::string>()));
        if (!reply.ok)
            out.why_unread = QStringLiteral("Python could not be asked for \\N{%1}: %2").arg(names.front(), reply.error);
        else
            for (const QString& name : names)
                if (!characters.contains(name) && out.why_unread.isEmpty())
                    out.why_unread = QStringLiteral("Python knows no \\N{%1}").arg(name);
    }
    // The read is tried even when the helper failed or a name stayed unspelt. If it succeeds, the
    // reason noted above is dropped, so a reason is left only beside a missing docstring.
    out.docstring = ItemDocstring::read(code, module, characters);
    if (out.docstring)
        out.why_unread.clear();
    else if (out.why_unread.isEmpty())
        out.why_unread = QStringLiteral("an escape in it is not valid Python");
    return out;
}
} // namespace

Returned returned_code(const QString& code, const QString& kind, bool as_read) {
    if (kind == QLatin1String("Entry Point"))
        return {QString(), code, QString()};
    if (as_read)
        return read_as_python_does(code, ItemKinds::is_root(kind));
    if (ItemKinds::is_root(kind))
        return {QString(), code, QString()};
    const QString normalized = CodeParser::normalize_signature(code);
    auto [doc, rest] = CodeParser::extract_docstring(normalized);
    // When the split leaves no code, the whole normalised text is kept, docstring included, so the
    // item does not end up empty.
    return {doc, rest.isEmpty() ? normalized : rest, QString()};
}

QString with_docstring(const QString& code, const QString& kind, const QString& docstring) {
    if (kind == QLatin1String("Entry Point"))
        return code;
    return ItemDocstring::with_docstring(code, ItemKinds::is_root(kind), docstring);
}

} // namespace ItemCode
