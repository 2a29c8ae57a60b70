#pragma once

#include "codegen/CodeNode.h"

#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

// Existing Python source brought into a design: the files to read, the request for the
// Python helper that reads them with `ast`, and the module trees built from its answer.
// Plain data only; the caller puts the trees into a scene or a project document.
class SourceImport {
public:
    // One module file to read; its title is the file name without ".py".
    struct Source {
        QString title;
        QString path;
        QString text;
        QString package;          // its folder below the imported one ("a/b"), "" for none
        bool source_layout = true; // read as the file stands (import); false: as the merge lays it out
        // The title after the package path: what tells the modules of a design apart.
        QString key() const;
    };
    // Something the design cannot hold faithfully, or a file that could not be imported.
    struct Problem {
        QString file;
        int line = 0; // 0: the whole file
        QString text;
        QString display() const;
    };
    // Where new modules may go: right of everything the design holds already.
    struct Placement {
        qreal left = 0;
        qreal top = 0;
        int grid = 30;
    };

    // The .py files named by `paths`: a file as it is, a folder with every .py file below
    // it, each with its package path (a folder that holds "__init__.py" is a package, so its
    // own name leads the paths). Unreadable files and repeated module keys become problems.
    static std::vector<Source> collect(const QStringList& paths, std::vector<Problem>* problems);
    // The merged files of `modules` in `src_folder`, read as each module is laid out; the
    // modules without a file are left out.
    static std::vector<Source> merged_files(const std::vector<const CodeNode*>& modules, const QString& src_folder,
                                            std::vector<Problem>* problems);
    // The files of `src_folder` that merging `sources` would replace with other bytes (the
    // file each module is written to is there already and differs from its source).
    static QStringList replaced_files(const std::vector<Source>& sources, const QString& src_folder);
    // Reads one file into `source` (title, path, text); false with a problem when it cannot.
    static bool read(const QString& file, Source* source, std::vector<Problem>* problems);
    // The helper request ("read_sources"); `with_ids` reads the "|| Item ID" of merged files.
    static nlohmann::json request(const std::vector<Source>& sources, bool with_ids);

    // Module trees from the helper's answer to `request(sources)`. A module key (title after
    // package path) that the design holds already (`taken_titles`) is refused for that module; identifiers avoid
    // `taken_ids`. Modules are laid out on the grid from `placement`, without overlap.
    SourceImport(const std::vector<Source>& sources, const nlohmann::json& result,
                 const QSet<QString>& taken_titles, QSet<QString> taken_ids, const Placement& placement);
    // The same built batch by batch, as the answers arrive: `add` each batch of sources with
    // the helper's answer to it, in order, then `finish` once.
    SourceImport(const QSet<QString>& taken_titles, QSet<QString> taken_ids, const Placement& placement);
    void add(const std::vector<Source>& sources, const nlohmann::json& result);
    void finish();

    std::vector<CodeNode> modules;
    std::vector<Problem> problems;
    // Items per module tree, in order (for the caller's report).
    int item_count() const;

    // A fresh item record of `kind` (the 25 keys), identifier drawn outside `taken_ids`.
    static nlohmann::ordered_json new_record(const QString& kind, const QString& title,
                                             QSet<QString>& taken_ids);

    // The item tree of one reading ({"title", "code", "docstring", "line", "children"}) under
    // `parent`, with fresh identifiers.
    static CodeNode item_tree(const nlohmann::json& reading, const QString& kind, const CodeNode& parent,
                              QSet<QString>& taken_ids);

private:
    CodeNode _module(const Source& source, const nlohmann::json& reading);
    void _place();

    QSet<QString> taken_titles_;
    QSet<QString> taken_ids_;
    Placement placement_;
};
