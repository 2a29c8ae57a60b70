#include "editor/EditorDiagnostics.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "editor/AutoCompleteSystem.h"
#include "editor/DesignCompletion.h"
#include "editor/PyCodeEditor.h"

#include <QTextBlock>

namespace {
// The items whose red flag these checks set, so a check that passes takes back only its own.
QSet<QString>& flagged_here() {
    static QSet<QString> ids;
    return ids;
}

bool is_word(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
} // namespace

EditorDiagnostics::EditorDiagnostics(PyCodeEditor* editor, const QString& item_id)
    : QObject(editor), editor_(editor), item_id_(item_id) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay_ms);
    connect(&timer_, &QTimer::timeout, this, &EditorDiagnostics::check_now);
    connect(editor_, &QPlainTextEdit::textChanged, &timer_, qOverload<>(&QTimer::start));
}

nlohmann::json EditorDiagnostics::_request(const QString& item_id, const QString& text,
                                           QHash<int, std::pair<int, int>>* lines) {
    if (const auto placed = DesignCompletion::place(item_id, text, 0, 0)) {
        *lines = placed->code_lines;
        int first = INT_MAX, last = 0;
        for (auto it = lines->cbegin(); it != lines->cend(); ++it) {
            first = std::min(first, it.key());
            last = std::max(last, it.key());
        }
        if (last > 0)
            return {{"source", placed->text.toStdString()}, {"first_line", first}, {"last_line", last}};
    }
    lines->clear();
    const int count = int(text.count(u'\n')) + 1;
    for (int l = 1; l <= count; ++l)
        lines->insert(l, {l, 0});
    return {{"source", text.toStdString()}, {"first_line", 1}, {"last_line", count}};
}

void EditorDiagnostics::check_now() {
    const QString text = editor_->toPlainText();
    QHash<int, std::pair<int, int>> lines;
    const nlohmann::json params = _request(item_id_, text, &lines);
    PythonService::RequestOptions options;
    options.latest_only_kind = QStringLiteral("diagnostics@%1").arg(quintptr(this), 0, 16);
    options.timeout_ms = 15000;
    AutoCompleteSystem::service().request(
        QStringLiteral("diagnostics"), params, this,
        [this, text, lines](const PythonService::Reply& reply) { _answer(reply, text, lines); }, options);
}

bool EditorDiagnostics::check_saved(const QString& item_id, const QString& code) {
    DesignScene* scene = DesignCompletion::design() ? DesignCompletion::design()() : nullptr;
    if (!scene || !scene->item_by_id(item_id))
        return false;
    QHash<int, std::pair<int, int>> lines;
    const nlohmann::json params = _request(item_id, code, &lines);
    PythonService::RequestOptions options;
    options.timeout_ms = 15000;
    AutoCompleteSystem::service().request(
        QStringLiteral("diagnostics"), params, scene,
        [item_id, lines](const PythonService::Reply& reply) {
            if (!reply.ok)
                return;
            bool compiles = true;
            for (const auto& p : reply.result.value("problems", nlohmann::json::array()))
                if (p.is_object() && p.value("severity", std::string()) == "error" &&
                    p.value("line", nlohmann::json()).is_number_integer() && lines.contains(p["line"].get<int>()))
                    compiles = false;
            _flag_item(item_id, compiles);
        },
        options);
    return true;
}

void EditorDiagnostics::_answer(const PythonService::Reply& reply, const QString& text,
                                const QHash<int, std::pair<int, int>>& lines) {
    // no helper: completion says so; an answer for an older text is of no use
    if (!reply.ok || text != editor_->toPlainText())
        return;
    problems_.clear();
    const auto list = reply.result.find("problems");
    if (list != reply.result.end() && list->is_array())
        for (const auto& p : *list) {
            if (!p.is_object() || !p.value("line", nlohmann::json()).is_number_integer())
                continue;
            const auto at = lines.constFind(p["line"].get<int>());
            if (at == lines.cend())
                continue;
            Problem problem;
            problem.line = at->first;
            problem.column = std::max(0, p.value("column", 0) - at->second);
            problem.message = QString::fromStdString(p.value("message", std::string()));
            problem.error = p.value("severity", std::string()) == "error";
            problems_.append(problem);
        }
    _show();
    emit checked();
}

void EditorDiagnostics::_show() {
    QList<PyCodeEditor::Mark> marks;
    for (const Problem& p : std::as_const(problems_)) {
        const QTextBlock block = editor_->document()->findBlockByNumber(p.line - 1);
        if (!block.isValid())
            continue;
        const QString line = block.text();
        int start = std::min(p.column, int(line.size()));
        int end = start;
        while (end < line.size() && is_word(line[end]))
            ++end;
        if (end == start) // not a name: one character, the last one at the line's end
            start == line.size() && start > 0 ? --start : ++end;
        marks.append({block.position() + start, block.position() + std::min(end, int(line.size()) + 1),
                      p.message, p.error});
    }
    editor_->set_marks(marks);
}

void EditorDiagnostics::_flag_item(const QString& item_id, bool compiles) {
    DesignScene* scene = DesignCompletion::design() ? DesignCompletion::design()() : nullptr;
    BaseItem* item = scene ? scene->item_by_id(item_id) : nullptr;
    if (!item)
        return;
    if (!compiles && !item->r_flag) {
        item->r_flag = true;
        flagged_here().insert(item_id);
        item->update();
    } else if (compiles && flagged_here().remove(item_id)) {
        item->r_flag = false;
        item->update();
    }
}
