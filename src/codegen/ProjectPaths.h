#pragma once

#include <QString>

// Where merged module files live. The merge writes there and every reader of merged
// files (line mapping, signature report, relation analysis, completion) looks there,
// so writer and readers can never disagree.
//
// The rule, from the project file P/<name>.oop alone:
//   - P/src/<name> when that folder exists: the new-project dialog lays a project out
//     as P/<name>.oop beside P/src/<name>/__init__.py, and modules merged into that
//     package folder import as part of the package;
//   - P/src otherwise (any project saved elsewhere by hand).
// A project without a file has no source folder ("").
class ProjectPaths {
public:
    static QString source_folder_for(const QString& project_file_path);

    // Why writing into the source folder `folder` (laid out as above) would go through a
    // symbolic link that leads out of its project P: "the folder P/src is a link to X,
    // outside the project"; "" when every folder from P down is inside P.
    static QString link_out_problem(const QString& folder);

    // The file of a module titled `title` in `folder`: folder/title.py, or "" with
    // `error` set when the title would put the file anywhere but directly inside the
    // folder (a path separator, "..", a control character, a name that file systems
    // refuse or reserve, a target that is a symbolic link or a folder). `folder` must
    // exist; the comparison is on canonical paths, component by component.
    static QString module_file(const QString& folder, const QString& title, QString* error = nullptr);
    // The path module_file gives when it accepts the title, without looking at the disk.
    static QString module_path(const QString& folder, const QString& title);
    // The folder of a module of package `package` ("a/b", "" for none) under the source
    // folder, or "" with `error` set when a component could not name a folder of its own
    // there (empty, ".", "..", refused like a title) or is a symbolic link.
    static QString package_folder(const QString& src_folder, const QString& package, QString* error = nullptr);
    // The file of a module of a package: package_folder, then module_file ("" when the
    // folder does not exist yet).
    static QString module_file(const QString& src_folder, const QString& package, const QString& title,
                               QString* error);
    // What tells modules apart in a design: the title, after its package path when it has one.
    static QString module_key(const QString& package, const QString& title);
    // Why `title` cannot name a module file ("the title holds a path separator", ...),
    // or "" when it can; module_file refuses exactly these and unsafe targets.
    static QString title_problem(const QString& title);
    // Why a module file named after `title` cannot be imported by Python ("the title is
    // a Python keyword", ...), or "" when it can.
    static QString import_problem(const QString& title);
    // The merge's warning about such a title ("Module T: ..., so the other modules cannot
    // import it"), or "" when there is nothing to warn of.
    static QString import_warning(const QString& title);
    // The words Python reserves: no module or package can be named after one.
    static const QStringList& python_keywords();
};
