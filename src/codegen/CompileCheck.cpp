/*
 * Writes merged module texts as a request for the Python helper and turns the helper's answer into
 * problems that name an item and a line of its code. The answer is matched to the files by
 * position, so from_reply needs the same span, in the same order, that the request was made from.
 * run() passes the files through a CompileQueue, which sends each batch with request_text and
 * joins what from_reply makes of the replies. Reading an answer uses a file's module, path and
 * layout but not its text, which is why the queue may drop a text once it is sent.
 */
#include "codegen/CompileCheck.h"

#include "codegen/CompileQueue.h"
#include "codegen/SourceEncoding.h"
#include "python/AsciiJsonWriter.h"
#include "python/PythonService.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// A missing key or a value that is no string gives a null QString instead of an exception.
QString text_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing or non-integer value gives 0, which CompileProblem::line uses for "no line named".
int int_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// An origin without an item id is spoken of as the module as a whole.
QString item_words(const ModuleLayout::Origin& item) {
    return item.item_id.isEmpty() ? QStringLiteral("the module") : QStringLiteral("item ") + item.title;
}

bool is_function_kind(const QString& kind) {
    return kind == QLatin1String("Function") || kind == QLatin1String("Async Function") ||
           kind == QLatin1String("Generator") || kind == QLatin1String("Decorator");
}

// What fails, why, and the ways out: the user after the definer, or (for an annotation)
// an annotation that is not evaluated on import.
QString import_failure(const CompileProblem& p, const QString& use) {
    // Only a leading "a" is looked at, so "annotation" becomes " in an annotation".
    const QString article = use.startsWith(QLatin1Char('a')) ? QStringLiteral("an") : QStringLiteral("a");
    const QString in = use.isEmpty() || use == QLatin1String("statement")
                           ? QString()
                           : QStringLiteral(" in %1 %2").arg(article, use);
    // The three values go into one arg() call, which fills the places in a single pass; a "%2"
    // inside a name is therefore not replaced again. With name Node and use "annotation" it reads
    // "... Node is used in an annotation before item Node defines it".
    QString text =
        QStringLiteral("importing the module fails with NameError: %1 is used%2 before %3 defines it")
            .arg(p.name, in, item_words(p.definer));
    // a module's functions are written before its classes, whatever their order in the design
    if (is_function_kind(p.item.kind) && !p.definer.item_id.isEmpty() && !is_function_kind(p.definer.kind))
        text += QStringLiteral(" (functions are written before classes)");
    // Moving the module item after the definer is no way out, because its code is written first;
    // the advice is to move the statement instead.
    if (p.item.kind == QLatin1String("Module") || p.item.kind == QLatin1String("Test Module"))
        text += QStringLiteral("; the module's own code is written first: move the statement into the entry "
                               "point or a function");
    else
        text += QStringLiteral("; move %1 after %2").arg(p.item.title, p.definer.title);
    // An annotation gets these two ways out on top of the move, since neither needs another order
    // of items.
    if (use == QLatin1String("annotation"))
        text += QStringLiteral(", write the annotation as a string (\"%1\") or add \"from __future__ import "
                               "annotations\" to the module's code")
                    .arg(p.name);
    return text;
}

} // namespace

namespace {
// Python reads a file that declares another encoding by that declaration: the check then
// compiles the very bytes. "" for a UTF-8 file.
std::string declared_bytes(const CompileCheck::File& file) {
    // An empty result means "no bytes entry": both request writers leave the key out for it, and
    // the helper is sent "code" alone.
    if (SourceEncoding::is_utf8(SourceEncoding::declared(file.text)))
        return std::string();
    return SourceEncoding::encode(file.text).bytes.toBase64().toStdString();
}
} // namespace

// Each inner pair begins with a string, so nlohmann builds an object from the braces and not an
// array. The keys must stay the same as those request_text writes by hand.
nlohmann::json CompileCheck::request(std::span<const File> files) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < files.size(); ++i) {
        list.push_back({{"id", std::to_string(i)},
                        {"name", QFileInfo(files[i].path).fileName().toStdString()},
                        {"code", files[i].text.toStdString()}});
        if (const std::string bytes = declared_bytes(files[i]); !bytes.empty())
            list.back()["bytes"] = bytes;
    }
    return {{"files", std::move(list)}};
}

std::string CompileCheck::request_text(std::span<const File> files) {
    // One byte for each character and 64 for each file's keys are only a first guess at the size;
    // the string still grows when escapes make it longer.
    size_t size = 16;
    for (const File& f : files)
        size += size_t(f.text.size()) + 64;
    std::string out;
    out.reserve(size);
    out += "{\"files\":[";
    for (size_t i = 0; i < files.size(); ++i) {
        // The comma goes before every entry but the first, so the list has none at its end.
        out += i ? ",{\"id\":\"" : "{\"id\":\"";
        out += std::to_string(i);
        out += "\",\"name\":";
        AsciiJsonWriter::append_string(out, QFileInfo(files[i].path).fileName());
        out += ",\"code\":";
        AsciiJsonWriter::append_string(out, files[i].text);
        if (const std::string bytes = declared_bytes(files[i]); !bytes.empty())
            out += ",\"bytes\":\"" + bytes + '"'; // base64: plain ASCII
        out += '}';
    }
    out += "]}";
    return out;
}

CompileCheck CompileCheck::from_reply(std::span<const File> files, const nlohmann::json& result) {
    CompileCheck check;
    const auto answers = result.is_object() ? result.find("files") : result.end();
    // The sizes must agree before the loop, which indexes the answers with the files' own index.
    if (!result.is_object() || answers == result.end() || !answers->is_array() ||
        answers->size() != files.size())
        return not_run(QStringLiteral("the Python helper gave an answer this program cannot read"));
    check.checked = int(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const nlohmann::json& answer = (*answers)[i];
        if (!answer.is_object())
            continue;
        const File& file = files[i];
        const auto ok = answer.find("ok");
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
        // Early uses are read whatever "ok" said, and each one becomes a problem of its own.
        const auto uses = answer.find("early_uses");
        if (uses == answer.end() || !uses->is_array())
            continue;
        for (const nlohmann::json& use : *uses) {
            if (!use.is_object())
                continue;
            CompileProblem p{file.module, file.path, int_of(use, "line"), {}, {}, true, text_of(use, "name")};
            p.item = file.layout.origin(p.line);
            p.definer = file.layout.origin(int_of(use, "defined_line"));
            // import_failure reads the name, the item and the definer from p, so the message is
            // made after these are set.
            p.message = import_failure(p, text_of(use, "use"));
            check.problems.push_back(p);
        }
    }
    return check;
}

// A queue with a single helper; finish() blocks the caller until each batch has its reply.
CompileCheck CompileCheck::run(const std::vector<File>& files, PythonService& service, int timeout_ms) {
    CompileQueue queue({&service}, timeout_ms);
    for (const File& file : files)
        queue.add(file);
    return queue.finish();
}

// ran() tests whether `unavailable` is empty, so an empty reason is replaced by a text; otherwise
// the check would count as run and without problems.
CompileCheck CompileCheck::not_run(const QString& why) {
    CompileCheck check;
    check.unavailable = why.isEmpty() ? QStringLiteral("the Python helper did not answer") : why;
    return check;
}

QString CompileCheck::describe(const CompileProblem& p) {
    QString where = item_words(p.item);
    // A code_line of 0 means there is no line of the item's own to show.
    if (p.item.code_line > 0)
        where += QStringLiteral(" (line %1 of its code)").arg(p.item.code_line);
    return where;
}

QString CompileCheck::cli_line(const CompileProblem& p) {
    QString text = QStringLiteral("%1:%2: %3").arg(p.file).arg(p.line).arg(item_words(p.item));
    text += QStringLiteral(": ") + p.message;
    if (p.item.code_line > 0)
        text += QStringLiteral(" (line %1 of its code)").arg(p.item.code_line);
    return text;
}
