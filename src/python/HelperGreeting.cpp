/*
 * Checks the helper's first output in two stages: a prefix comparison while the line is still
 * arriving, then a JSON parse for the protocol number once it is complete.
 */
#include "python/HelperGreeting.h"

#include <nlohmann/json.hpp>

namespace HelperGreeting {

namespace {
const QByteArray opening = QByteArrayLiteral("{\"quorvin_helper\": ");

QString shown(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes.left(80)).simplified();
    if (bytes.size() > 80)
        text += "...";
    return text;
}
} // namespace

QString problem(const QByteArray& start, bool line_done, const QString& program) {
    // Only the shorter length is compared: {"quo still fits, while Pyt is refused at once. Empty
    // output fits until the line is done.
    const qsizetype n = std::min(start.size(), opening.size());
    const bool may_open = start.left(n) == opening.left(n);
    if (may_open && !line_done)
        return {};
    if (may_open && start.size() > opening.size()) {
        // Exceptions are off: broken JSON gives a value that is no object, which ends in the last
        // message.
        const nlohmann::json greeting = nlohmann::json::parse(start.constData(), start.constData() + start.size(),
                                                              nullptr, false);
        const nlohmann::json* version =
            greeting.is_object() && greeting.contains("quorvin_helper") ? &greeting["quorvin_helper"] : nullptr;
        if (version && version->is_number_integer() && version->get<int>() == PROTOCOL)
            return {};
        // A number such as 2 lands here, as does a version that is not an integer.
        if (version)
            return QString("the Python helper speaks protocol %1, this program protocol %2 (%3)")
                .arg(QString::fromStdString(version->dump()))
                .arg(PROTOCOL)
                .arg(program);
    }
    return QString("%1 does not run Quorvin's Python helper: it printed \"%2\"").arg(program, shown(start));
}

} // namespace HelperGreeting
