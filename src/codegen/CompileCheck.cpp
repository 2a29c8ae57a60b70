/*
 * Turns module texts into a JSON request, and the helper's JSON answer back into problems tied to
 * design items. run() passes the files through a CompileQueue, which calls request() and
 * from_reply() for each batch, so both must see the same files in the same order. The line numbers
 * in an answer become items through each file's ModuleLayout. describe() and cli_line() then word
 * a problem for people.
 */
#include "codegen/CompileCheck.h"

#include "codegen/CompileQueue.h"
#include "python/PythonService.h"

#include <QFileInfo>

#include <cstdio>

namespace {

QString text_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

int int_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

QString item_words(const ModuleLayout::Origin& item) {
    return item.item_id.isEmpty() ? QStringLiteral("the module") : QStringLiteral("item ") + item.title;
}

} // namespace

nlohmann::json CompileCheck::request(std::span<const File> files) {
    nlohmann::json list = nlohmann::json::array();
    // The id is the position as text and starts at 0 in each request; from_reply() pairs by
    // position and does not read it.
    for (size_t i = 0; i < files.size(); ++i)
        list.push_back({{"id", std::to_string(i)},
                        {"name", QFileInfo(files[i].path).fileName().toStdString()},
                        {"code", files[i].text.toStdString()}});
    return {{"files", std::move(list)}};
}

CompileCheck CompileCheck::from_reply(std::span<const File> files, const nlohmann::json& result) {
    CompileCheck check;
    const auto answers = result.is_object() ? result.find("files") : result.end();
    // The count must match, because answers are paired with files by position. The is_object()
    // test comes first, so that the iterator is used only for an object.
    if (!result.is_object() || answers == result.end() || !answers->is_array() ||
        answers->size() != files.size())
        return not_run(QStringLiteral("the Python helper gave an answer this program cannot read"));
    check.checked = int(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const nlohmann::json& answer = (*answers)[i];
        if (!answer.is_object())
            continue;
        // Only module, path and layout are read from the file: CompileQueue has emptied the text
        // by this time.
        const File& file = files[i];
        const auto ok = answer.find("ok");
        // A missing or non-boolean "ok" counts as a failure, so such an entry is reported instead
        // of passing as compiled.
        if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) {
            CompileProblem p{file.module, file.path, int_of(answer, "line"), {}, text_of(answer, "message")};
            p.item = file.layout.origin(p.line);
            // Here, not in the helper: with several helpers at work, in the files' order.
            std::fprintf(stderr, "[AST Error] %s:%d: %s\n",
                         QFileInfo(file.path).fileName().toUtf8().constData(), p.line,
                         p.message.toUtf8().constData());
            std::fflush(stderr);
            check.problems.push_back(p);
        }
        const auto uses = answer.find("early_uses");
        if (uses == answer.end() || !uses->is_array())
            continue;
        for (const nlohmann::json& use : *uses) {
            if (!use.is_object())
                continue;
            CompileProblem p{file.module, file.path, int_of(use, "line"), {}, {}, true, text_of(use, "name")};
            p.item = file.layout.origin(p.line);
            p.definer = file.layout.origin(int_of(use, "defined_line"));
            p.message = QStringLiteral("importing the module fails: %1 is used before %2 defines it")
                            .arg(p.name, item_words(p.definer));
            check.problems.push_back(p);
        }
    }
    return check;
}

CompileCheck CompileCheck::run(const std::vector<File>& files, PythonService& service, int timeout_ms) {
    CompileQueue queue({&service}, timeout_ms);
    for (const File& file : files)
        queue.add(file);
    return queue.finish();
}

CompileCheck CompileCheck::not_run(const QString& why) {
    CompileCheck check;
    // ran() tests `unavailable` for emptiness, so an empty reason needs a text here, or the check
    // would look as if it had run.
    check.unavailable = why.isEmpty() ? QStringLiteral("the Python helper did not answer") : why;
    return check;
}

// False also for a check that did not run, since its problem list is empty; a caller that needs a
// real success tests ran() too.
bool CompileCheck::failed() const {
    for (const CompileProblem& p : problems)
        if (!p.warning)
            return true;
    return false;
}

QString CompileCheck::describe(const CompileProblem& p) {
    QString where = item_words(p.item);
    if (p.item.code_line > 0)
        where += QStringLiteral(" (line %1 of its code)").arg(p.item.code_line);
    return where;
}

QString CompileCheck::cli_line(const CompileProblem& p) {
    QString text = QStringLiteral("%1:%2: %3").arg(p.file).arg(p.line).arg(item_words(p.item));
    // The message is appended and not passed through arg(), so a "%1" in Python's own words stays
    // as it is.
    text += QStringLiteral(": ") + (p.warning ? QStringLiteral("warning: ") : QString()) + p.message;
    if (p.item.code_line > 0)
        text += QStringLiteral(" (line %1 of its code)").arg(p.item.code_line);
    return text;
}
