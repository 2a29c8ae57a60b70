#pragma once

#include "codegen/AIDocumentTree.h"
#include "codegen/CodeNode.h"
#include "core/AtomicFile.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Builds and writes the document handed to a language-model assistant: the prompt
// with a project summary, project metadata, and the item tree with numbered code.
class AIProjectExporter {
public:
    // `project_dict` holds "items" (item records, sorted by path length then "y") and
    // may hold "connections_list"; `ai_prompt` is the prompt setting.
    AIProjectExporter(nlohmann::ordered_json project_dict, std::optional<QString> project_file_path,
                      QString ai_prompt);

    // The export: false when there are no records (then nothing is written). Without
    // `output_path` the file goes beside the project file. A failed write still returns
    // true; `error()` then tells why.
    bool export_document(const QString& output_path = QString());

    const QString& written_path() const { return written_path_; }
    const QString& error() const { return error_; }

    // The clock of the export; tests fix it.
    void set_now(const QDateTime& now) { now_ = now; }

    // The export input of a design: the records of every item that is not suppressed
    // (children of a suppressed item included), sorted stably by the length of
    // "path" and then by "y".
    static nlohmann::ordered_json input_from(const std::vector<const CodeNode*>& roots);
    // The same, taking the records out of a snapshot made for the export alone.
    static nlohmann::ordered_json input_from(std::vector<CodeNode>&& roots);

    nlohmann::ordered_json project_dict;
    std::optional<QString> project_file_path;
    QString project_name;
    // Built by export_document(); the tree is written straight from the records.
    nlohmann::ordered_json metadata;

private:
    static std::vector<const nlohmann::ordered_json*>
    _export_order(const std::vector<const CodeNode*>& roots);
    void _collect_metadata(const AIDocumentTree& tree);
    QString _create_ai_comment() const;
    QString _get_default_output_path() const;
    bool _save_file(const QString& path, const AIDocumentTree& tree);
    void _write(const AIDocumentTree& tree, const AtomicFile::Sink& sink) const;
    QString _get_current_date() const;
    QDateTime _now() const { return now_.isValid() ? now_ : QDateTime::currentDateTime(); }

    QString ai_prompt_;
    QDateTime now_;
    QString written_path_;
    QString error_;
};
