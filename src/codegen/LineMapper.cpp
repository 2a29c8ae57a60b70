#include "codegen/LineMapper.h"

#include "codegen/CodeParser.h"
#include "codegen/ProjectPaths.h"
#include "codegen/PyLexer.h"
#include "codegen/SourceLayoutText.h"

#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace {

const QStringList& class_kinds() {
    static const QStringList k{"Class",     "Abstract", "Mixin",        "Dataclass",
                               "Exception", "Enum",     "Nested Class", "Descriptor"};
    return k;
}

QString piece(const QStringList& pieces, int i) {
    return i < pieces.size() ? pieces[i] : QString();
}

QString cut_at(QString text, QChar c) {
    const qsizetype at = text.indexOf(c);
    return at < 0 ? text : text.left(at);
}

// A tab counts as one blank here, unlike in CodeParser::indentation(), where it counts as none.
int leading_blanks(const QString& line) {
    int n = 0;
    while (n < line.size() && (line.at(n) == QLatin1Char(' ') || line.at(n) == QLatin1Char('\t')))
        ++n;
    return n;
}

// Key of the signature map -> the line numbers (from 1) of its signatures, in file order.
QHash<QString, QList<int>> signature_map(const QStringList& lines) {
    // one per thread: modules are mapped on several threads at once
    static thread_local const QRegularExpression class_re(QStringLiteral(R"(class\s+(\w+))"),
                                                          QRegularExpression::UseUnicodePropertiesOption);
    QHash<QString, QList<int>> map;
    // Open classes with their indentation, innermost last: a line closes every class
    // indented as deep as it or deeper, so the members of a class that follow a
    // nested class are keyed under their own class again.
    std::vector<std::pair<int, QString>> open;
    const auto close_to = [&open](int indent) {
        while (!open.empty() && open.back().first >= indent)
            open.pop_back();
    };
    PyLexer lexer;
    for (int i = 0; i < lines.size(); ++i) {
        // A line inside a string, such as a documentation block the merge wrote, is text:
        // "class A is the parent" there is no signature.
        if (lexer.scan(lines[i]).starts_in_string)
            continue;
        const QStringView view = QStringView(lines[i]).trimmed();
        // Only class and def lines can be signatures; most lines of a merged file are
        // neither, and are passed over without a copy.
        if (!view.startsWith(u"class ") && !view.startsWith(u"def ") && !view.startsWith(u"async def "))
            continue;
        const QString trimmed = view.toString();
        const int indent = leading_blanks(lines[i]);
        if (trimmed.startsWith(QLatin1String("class "))) {
            const QRegularExpressionMatch m = class_re.match(trimmed);
            if (!m.hasMatch())
                continue;
            close_to(indent);
            open.emplace_back(indent, m.captured(1));
            map[m.captured(1)].append(i + 1);
            continue;
        }
        const SignatureRecord sig = LineMapper::detect_signature(trimmed);
        if (!sig.is_signature || !sig.name)
            continue;
        close_to(indent);
        const QString key = open.empty() ? QStringLiteral("module:") + *sig.name
                                         : open.back().second + QLatin1Char(':') + *sig.name;
        map[key].append(i + 1);
    }
    return map;
}

// The lines of the signatures met under one key are handed out in order: a property's
// getter and setter share their name and class, and each gets its own line.
class SignatureLines {
public:
    explicit SignatureLines(QHash<QString, QList<int>> map) : map_(std::move(map)) {}
    // The next line of `key` for an item the merge wrote; the last one for any other.
    int take(const QString& key, bool written) {
        const auto it = map_.constFind(key);
        if (it == map_.constEnd() || it->isEmpty())
            return 0;
        if (!written)
            return it->back();
        qsizetype& used = used_[key];
        return it->at(std::min<qsizetype>(used++, it->size() - 1));
    }
    bool has(const QString& key) const { return map_.contains(key); }

private:
    QHash<QString, QList<int>> map_;
    QHash<QString, qsizetype> used_;
};

void map_descendants(const CodeNode& node, const QString& enclosing_class, bool written, SignatureLines& map,
                     int line_count, QHash<QString, int>& out) {
    for (const CodeNode& child : node.children) {
        const QString kind = child.item_type();
        const bool is_class = class_kinds().contains(kind);
        const bool child_written = written && !child.suppressed();
        int line = 0;
        if (kind == QLatin1String("Entry Point")) {
            line = line_count;
        } else if (const std::optional<QString> name = CodeParser::extract_name(child.code(), kind)) {
            if (is_class)
                line = map.take(map.has(child.title()) ? child.title() : *name, child_written);
            else if (!enclosing_class.isEmpty())
                line = map.take(enclosing_class + QLatin1Char(':') + *name, child_written);
            else
                line = map.take(QStringLiteral("module:") + *name, child_written);
        }
        out.insert(child.item_id(), line);
        map_descendants(child, is_class ? child.title() : enclosing_class, child_written, map, line_count,
                        out);
    }
}

} // namespace

SignatureRecord LineMapper::detect_signature(const QString& line) {
    SignatureRecord r;
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
        return r;
    const QStringList pieces = t.split(QLatin1Char(' '));
    if (t.startsWith(QLatin1String("class "))) {
        r.type = QStringLiteral("class");
        // "class A(Base):" splits into "class" and "A(Base):", and the first cut leaves "A";
        // "class A:" needs the second cut.
        r.name = cut_at(cut_at(piece(pieces, 1), QLatin1Char('(')), QLatin1Char(':')).trimmed();
    } else if (t.startsWith(QLatin1String("async def "))) {
        r.type = QStringLiteral("async_function");
        r.name = cut_at(piece(pieces, 2), QLatin1Char('(')).trimmed();
    } else if (t.startsWith(QLatin1String("def "))) {
        const QString name = cut_at(piece(pieces, 1), QLatin1Char('(')).trimmed();
        const bool magic = name.startsWith(QLatin1String("__")) && name.endsWith(QLatin1String("__"));
        r.type = magic ? QStringLiteral("magic_method") : QStringLiteral("method");
        r.name = name;
    } else {
        return r;
    }
    r.is_signature = true;
    r.signature = t;
    return r;
}

QStringList LineMapper::file_lines(const QString& text) {
    if (text.isEmpty())
        return {};
    // "a\nb\n" splits into three pieces, the last one empty; dropping it leaves two lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

std::optional<QString> LineMapper::read_module_file(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read without text mode, so "\r\n" keeps its "\r"; the trimming in signature_map() removes it
    // before a signature is tested.
    return QString::fromUtf8(file.readAll());
}

QHash<QString, int> LineMapper::map_module(const CodeNode& module, const QString& file_text) {
    if (module.source_layout())
        for (const bool doc : {false, true}) {
            QString text;
            QHash<QString, int> lines = SourceLayoutText::item_lines(module, doc, &text);
            if (text == file_text)
                return lines; // the file as the merge wrote it: each item's line is known
        }
    const QStringList lines = file_lines(file_text);
    SignatureLines map(signature_map(lines));
    QHash<QString, int> out;
    map_descendants(module, QString(), !module.suppressed(), map, int(lines.size()), out);
    out.insert(module.item_id(), 1);
    return out;
}

QHash<QString, int> LineMapper::update_line_numbers_after_merge(const std::vector<const CodeNode*>& modules,
                                                                const QString& src_folder) {
    QHash<QString, int> out;
    if (src_folder.isEmpty())
        return out;
    for (const CodeNode* module : modules) {
        if (!module)
            continue;
        QString why;
        const QString path = ProjectPaths::module_file(src_folder, module->package_path(), module->title(), &why);
        const std::optional<QString> text = read_module_file(path);
        if (!text)
            continue;
        out.insert(map_module(*module, *text));
    }
    return out;
}
