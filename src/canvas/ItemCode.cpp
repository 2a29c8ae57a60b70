#include "canvas/ItemCode.h"

#if __has_include("codegen/CodeParser.h")
#include "codegen/CodeParser.h"
#define QUORVIN_HAVE_CODE_PARSER 1
#else
#include <QRegularExpression>
#endif

namespace ItemCode {

#ifdef QUORVIN_HAVE_CODE_PARSER

std::optional<QString> name(const QString& code, const QString& kind) { return CodeParser::extract_name(code, kind); }
std::optional<QString> signature(const QString& code, const QString& kind) {
    return CodeParser::get_signature_only(code, kind);
}
std::optional<QString> parameters(const QString& code, const QString& kind) {
    return CodeParser::extract_parameters(code, kind);
}
QString normalize_signature(const QString& code) { return CodeParser::normalize_signature(code); }
std::pair<QString, QString> split_docstring(const QString& code) {
    auto [doc, rest] = CodeParser::extract_docstring(code);
    return {QString(doc), QString(rest)};
}

#else

// Until the parser is in the tree: the first uncommented def or class line.
namespace {
const QRegularExpression& def_line() {
    static const QRegularExpression re(R"(^\s*(?:async\s+)?(?:def|class)\s+([A-Za-z_]\w*)\s*(\(([^)]*)\))?)",
                                       QRegularExpression::MultilineOption);
    return re;
}
} // namespace

std::optional<QString> name(const QString& code, const QString&) {
    const auto m = def_line().match(code);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}
std::optional<QString> signature(const QString& code, const QString&) {
    const auto m = def_line().match(code);
    if (!m.hasMatch())
        return std::nullopt;
    const int end = code.indexOf('\n', m.capturedStart());
    return code.mid(m.capturedStart(), end < 0 ? -1 : end - m.capturedStart()).trimmed();
}
std::optional<QString> parameters(const QString& code, const QString&) {
    const auto m = def_line().match(code);
    if (!m.hasMatch() || m.capturedStart(2) < 0)
        return std::nullopt;
    return m.captured(3);
}
QString normalize_signature(const QString& code) { return code; }
std::pair<QString, QString> split_docstring(const QString& code) { return {QString(), code}; }

#endif

} // namespace ItemCode
