#include "codegen/Merge.h"

#include "codegen/CodeParser.h"
#include "codegen/ProjectPaths.h"
#include "core/AtomicFile.h"
#include "core/Dialogs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace {

const QStringList& function_kinds() {
    static const QStringList k{"Function", "Async Function", "Generator", "Decorator"};
    return k;
}
const QStringList& class_kinds() {
    static const QStringList k{"Class", "Abstract", "Mixin", "Dataclass", "Descriptor", "Enum", "Exception"};
    return k;
}
const QStringList& member_kinds() {
    static const QStringList k{"Method", "Magic Method", "Class Method", "Static Method", "Property"};
    return k;
}

int line_count(const QString& text) {
    return int(text.count(QLatin1Char('\n'))) + 1;
}

// Python's repr of a text, as the duplicate message lists titles.
QString quoted(const QString& title) {
    const bool dq = title.contains(QLatin1Char('\'')) && !title.contains(QLatin1Char('"'));
    QString body = title;
    body.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    if (dq)
        return QLatin1Char('"') + body + QLatin1Char('"');
    body.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

QByteArray file_bytes(const QString& text) {
    QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

QString digest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool save(const QString& path, const QByteArray& bytes, QString* error) {
    *error = AtomicFile::write(path, bytes);
    return error->isEmpty();
}

std::map<QString, QString> load_digests(const QString& src_path) {
    std::map<QString, QString> digests;
    QFile store(QDir(src_path).filePath(QLatin1String(Merge::DIGEST_FILE)));
    if (!src_path.isEmpty() && store.open(QIODevice::ReadOnly)) {
        const auto json = nlohmann::json::parse(store.readAll().toStdString(), nullptr, false);
        if (json.is_object() && json.contains("files") && json["files"].is_object())
            for (auto it = json["files"].begin(); it != json["files"].end(); ++it)
                if (it->is_string())
                    digests[QString::fromStdString(it.key())] =
                        QString::fromStdString(it->get<std::string>());
    }
    return digests;
}

void save_digests(const QString& src_path, const std::map<QString, QString>& digests) {
    nlohmann::ordered_json json = {{"version", 1}, {"files", nlohmann::ordered_json::object()}};
    for (const auto& [name, hex] : digests)
        json["files"][name.toStdString()] = hex.toStdString();
    QString ignored;
    // A lost digest only costs an extra backup next time.
    save(QDir(src_path).filePath(QLatin1String(Merge::DIGEST_FILE)), QByteArray::fromStdString(json.dump(2)),
         &ignored);
}

} // namespace

void Merge::adopt_files(const QString& src_path, const QStringList& paths) {
    std::map<QString, QString> digests = load_digests(src_path);
    for (const QString& path : paths) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            digests[QFileInfo(path).fileName()] = digest(f.readAll());
    }
    save_digests(src_path, digests);
}

// Builds the pieces of one module; counts into the run when it has one.
struct Merge::Builder {
    bool doc = true;
    QStringList content;
    std::vector<MergeBox>* boxes = nullptr;
    Merge* run = nullptr;
    bool missing_signature = false;

    static bool visible(const CodeNode& child, const QStringList& kinds) {
        return !child.suppressed() && kinds.contains(child.item_type());
    }

    void item_info_extract(const CodeNode& item, const CodeNode* parent, int level) {
        const QString code = item.code();
        if (run && run->counted_items.insert(item.item_id()).second) {
            ++run->kind_counts[item.item_type()];
            if (!code.isEmpty())
                run->total_lines_source += line_count(code);
        }
        const QString indent(4 * level, QLatin1Char(' '));
        const QString block_indent = parent ? indent + QStringLiteral("    ") : QString();
        QStringList body;
        if (parent) {
            // One scan gives what get_signature_only and get_decorators_only would.
            const MainLine main_line = CodeParser::_find_main_line(code);
            if (!main_line.main_line) {
                missing_signature = true;
                if (boxes)
                    boxes->push_back(
                        {QStringLiteral("error"), QStringLiteral("No Signature"),
                         QStringLiteral("%1 <b>%2</b> in %3 <b>%4</b> has no correct signature. "
                                        "Merging Cancel....")
                             .arg(item.item_type(), item.title(), parent->item_type(), parent->title())});
                return;
            }
            if (!main_line.decorators.isEmpty()) {
                content << QString();
                for (const QString& d : main_line.decorators)
                    if (!d.isEmpty())
                        content << indent + d.trimmed();
            }
            content << QString() << indent + main_line.main_line->trimmed();
            body = CodeParser::extract_body(code);
        }
        if (doc) {
            content << QStringLiteral("\n") + block_indent + QStringLiteral("'''");
            content << block_indent + QStringLiteral("|| Item ID : ") + item.item_id() +
                           QStringLiteral(" || Created at : ") + item.text("created_at");
            content << block_indent + QStringLiteral("|| Item Author : ") + item.text("author") +
                           QStringLiteral(" || Item Revision : ") + item.text("revision");
            for (const QString& line : item.text("docstring").split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty())
                    content << block_indent + line;
            content << QString() << block_indent + QStringLiteral("'''");
        }
        if (!parent)
            return;
        if (!body.isEmpty()) {
            for (const QString& line : body)
                content << (line.trimmed().isEmpty() ? QString() : indent + line);
        } else if (!doc) {
            // Without the documentation block nothing would stand under the signature.
            content << indent + QStringLiteral("    pass");
        }
    }

    void method_extract(const CodeNode& owner, int level) {
        for (const CodeNode& child : owner.children)
            if (visible(child, member_kinds()))
                item_info_extract(child, &owner, level);
    }

    void nested_class_extract(const CodeNode& cls) {
        static const QStringList nested{"Nested Class"};
        for (const CodeNode& child : cls.children)
            if (visible(child, nested)) {
                item_info_extract(child, &cls, 1);
                method_extract(child, 2);
            }
    }

    void function_extract(const CodeNode& module) {
        for (const CodeNode& child : module.children)
            if (visible(child, function_kinds()))
                item_info_extract(child, &module, 0);
    }

    void class_extract(const CodeNode& module) {
        for (const CodeNode& child : module.children)
            if (visible(child, class_kinds())) {
                item_info_extract(child, &module, 0);
                nested_class_extract(child);
                method_extract(child, 1);
            }
    }

    void entry_point_extract(const CodeNode& module) {
        static const QStringList entry{"Entry Point"};
        for (const CodeNode& child : module.children)
            if (visible(child, entry) && !child.code().isEmpty())
                content << QStringLiteral("\n") + child.code() + QStringLiteral("\n");
    }

    // False when the module has no code of its own and so yields no file.
    bool build(const CodeNode& module) {
        item_info_extract(module, nullptr, 0);
        const QString code = module.code();
        if (code.isEmpty())
            return false;
        content << code + QStringLiteral("\n");
        function_extract(module);
        class_extract(module);
        entry_point_extract(module);
        return true;
    }
};

Merge::Merge(const std::vector<const CodeNode*>& modules, const QString& src_path_, bool doc_)
    : src_path(src_path_), doc(doc_) {
    for (const CodeNode* m : modules)
        module_name << (m ? m->title() : QString());
    if (!src_path.isEmpty())
        QDir().mkpath(src_path);
    module_extract(modules);
    _show_statistics();
}

QStringList Merge::find_duplicates(const QStringList& titles) {
    QStringList duplicates;
    QSet<QString> seen;
    for (const QString& t : titles) {
        if (seen.contains(t)) {
            if (!duplicates.contains(t))
                duplicates << t;
        } else {
            seen.insert(t);
        }
    }
    return duplicates;
}

QString Merge::module_text(const CodeNode& module, bool doc, std::vector<MergeBox>* boxes,
                           bool* missing_signature) {
    Builder b;
    b.doc = doc;
    b.boxes = boxes;
    const bool has_code = b.build(module);
    if (missing_signature)
        *missing_signature = b.missing_signature;
    return has_code ? b.content.join(QLatin1Char('\n')) : QString();
}

void Merge::module_extract(const std::vector<const CodeNode*>& modules) {
    const QStringList duplicates = find_duplicates(module_name);
    if (!duplicates.isEmpty()) {
        QStringList shown;
        for (const QString& d : duplicates)
            shown << quoted(d);
        boxes_.push_back(
            {QStringLiteral("error"), QStringLiteral("Duplicate Module"),
             QStringLiteral("Module [%1] is/are not Unique").arg(shown.join(QStringLiteral(", ")))});
        return;
    }
    // Digests of what the previous merge wrote, read once for the run.
    digests_ = load_digests(src_path);
    for (const CodeNode* module : modules) {
        if (!module)
            continue;
        Builder b;
        b.doc = doc;
        b.boxes = &boxes_;
        b.run = this;
        MergedModule result;
        result.title = module->title();
        if (!b.build(*module)) {
            results_.push_back(result);
            continue;
        }
        result.text = b.content.join(QLatin1Char('\n'));
        results_.push_back(result);
        if (b.missing_signature)
            continue; // the "No Signature" box already says the merge is cancelled
        write_module(b.content, module->title());
    }
    if (digests_changed_)
        save_digests(src_path, digests_);
}

void Merge::write_module(const QStringList& content, const QString& module_title) {
    if (content.isEmpty())
        return;
    MergedModule& result = results_.back();
    QString why;
    const QString path = ProjectPaths::module_file(src_path, module_title, &why);
    if (path.isEmpty()) {
        boxes_.push_back({QStringLiteral("error"), QStringLiteral("Invalid Module Name"),
                          QStringLiteral("❌ Module <b>%1</b> was not written: %2.").arg(module_title, why)});
        return;
    }
    result.path = path;
    const QByteArray bytes = file_bytes(result.text);
    const QString file_name = QFileInfo(path).fileName();
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            boxes_.push_back(
                {QStringLiteral("error"), QStringLiteral("Write Error"),
                 QStringLiteral("❌ Could not read %1 before replacing it: %2").arg(path, old.errorString())});
            return;
        }
        const QByteArray before = old.readAll();
        old.close();
        const auto known = digests_.find(file_name);
        const bool hand_edited = known == digests_.end() || known->second != digest(before);
        if (hand_edited && before != bytes) {
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QString backup = path + QLatin1Char('.') + stamp + QStringLiteral(".bak");
            for (int n = 1; QFileInfo::exists(backup); ++n)
                backup = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) +
                         QStringLiteral(".bak");
            QString error;
            if (!save(backup, before, &error)) {
                boxes_.push_back({QStringLiteral("error"), QStringLiteral("Write Error"),
                                  QStringLiteral("❌ Could not keep the edited %1 as %2: %3. The file was not "
                                                 "replaced.")
                                      .arg(path, backup, error)});
                return;
            }
            result.backup_path = backup;
        }
    }
    QString error;
    if (!save(path, bytes, &error)) {
        boxes_.push_back({QStringLiteral("error"), QStringLiteral("Write Error"),
                          QStringLiteral("❌ Could not write %1: %2").arg(path, error)});
        return;
    }
    digests_[file_name] = digest(bytes);
    digests_changed_ = true;
    result.written = true;
    ++modules_processed;
    ++files_created;
    total_lines_written += line_count(result.text);
}

QMap<QString, int> Merge::statistics() const {
    QMap<QString, int> s;
    s.insert(QStringLiteral("modules_processed"), modules_processed);
    s.insert(QStringLiteral("files_created"), files_created);
    s.insert(QStringLiteral("total_lines_written"), total_lines_written);
    s.insert(QStringLiteral("total_lines_source"), total_lines_source);
    for (const auto& [kind, count] : kind_counts)
        s.insert(kind, count);
    return s;
}

void Merge::_show_statistics() {
    QString details;
    for (const auto& [kind, count] : kind_counts) // std::map: ascending kind names
        details += QStringLiteral("• %1: %2<br>").arg(kind).arg(count);
    QStringList lines{
        QStringLiteral("<b>✅ Merge Completed Successfully</b><br><br>"),
        QStringLiteral("<b>Mode:</b> %1<br>")
            .arg(doc ? QStringLiteral("with Docstrings") : QStringLiteral("without Docstrings")),
        QStringLiteral("<hr>"),
        QStringLiteral("<b>📊 General Statistics:</b><br>"),
        QStringLiteral("• Modules Processed: %1<br>").arg(modules_processed),
        QStringLiteral("• Files Created: %1<br>").arg(files_created),
        QStringLiteral("• Total Lines Written: %1<br>").arg(total_lines_written),
        QStringLiteral("• Total Lines in Source Code: %1<br>").arg(total_lines_source),
        QStringLiteral("<hr>"),
        QStringLiteral("<b>📋 Detailed Item Breakdown:</b><br>"),
        details,
    };
    QString kept;
    for (const MergedModule& m : results_)
        if (!m.backup_path.isEmpty())
            kept += QStringLiteral("• %1 → %2<br>")
                        .arg(QFileInfo(m.path).fileName().toHtmlEscaped(),
                             QFileInfo(m.backup_path).fileName().toHtmlEscaped());
    if (!kept.isEmpty())
        lines << QStringLiteral("<hr>") << QStringLiteral("<b>💾 Edited Files Kept as Backups:</b><br>")
              << kept;
    lines << QStringLiteral("<hr>") << QStringLiteral("<b>📁 Output Path:</b><br>")
          << QStringLiteral("<code>%1</code>").arg(src_path);
    const QString lead = QStringLiteral("\n        ");
    statistics_text_ = lead + lines.join(lead) + lead;
    boxes_.push_back({QStringLiteral("info"), QStringLiteral("Merge Statistics"), statistics_text_});
}

bool Merge::show_message_dialog(const QString& title, const QString& message, const QString& type,
                                const QString& detailed, QWidget* parent) {
    if (!parent)
        parent = QApplication::activeWindow();
    const QString text = detailed.isEmpty() ? message : message + QStringLiteral("\n\n") + detailed;
    if (type == QLatin1String("question"))
        return dialogs().question(parent, title, text) == QMessageBox::Yes;
    if (type == QLatin1String("error"))
        dialogs().critical(parent, title, text);
    else if (type == QLatin1String("warning"))
        dialogs().warning(parent, title, text);
    else
        dialogs().information(parent, title, text);
    return true;
}

void Merge::show_boxes(const std::vector<MergeBox>& boxes, QWidget* parent) {
    for (const MergeBox& box : boxes)
        show_message_dialog(box.title, box.text, box.type, QString(), parent);
}
