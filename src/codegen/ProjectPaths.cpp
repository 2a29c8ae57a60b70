/*
 * Turns a project file path, a package path and a module title into the place on disk of the
 * module's ".py" file, and refuses names and links that would lead elsewhere. One title check
 * serves titles and package components alike, so both obey the same naming rules. For a module in
 * a package, the folder is walked and checked component by component first, then the title is
 * checked inside it. A refusal comes back as an empty string, with the reason in the optional
 * `error`. Results depend on what the disk holds at the moment of the call.
 */
#include "codegen/ProjectPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// For P/demo.oop this gives P/src/demo when that is a folder, else P/src, whether or not P/src
// exists. The answer can therefore change once the package folder is created.
QString ProjectPaths::source_folder_for(const QString& project_file_path) {
    if (project_file_path.isEmpty())
        return QString();
    const QFileInfo project(project_file_path);
    const QDir folder(project.absolutePath());
    // Only the last suffix is cut off: "my.tool.oop" looks for the folder src/my.tool.
    const QString name = project.completeBaseName();
    if (!name.isEmpty()) {
        const QString package = folder.filePath(QStringLiteral("src/") + name);
        if (QFileInfo(package).isDir())
            return QDir::cleanPath(package);
    }
    return QDir::cleanPath(folder.filePath(QStringLiteral("src")));
}

namespace {
// Returns false so that a check can report and refuse in one statement. Functions that return a
// QString discard it with the comma operator and give back an empty string.
bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// The checks run in order and the first that fails names the reason. `error` is left untouched
// when the title passes.
bool title_is_safe(const QString& title, QString* error) {
    if (title.trimmed().isEmpty())
        return fail(error, QStringLiteral("the title is empty"));
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return fail(error, QStringLiteral("the title holds a path separator"));
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return fail(error, QStringLiteral("the title holds a control character"));
    }
    // Refused anywhere in the title, so "a..b" fails as well as "..".
    if (title.contains(QLatin1String("..")))
        return fail(error, QStringLiteral("the title holds \"..\""));
    // Names Windows reserves or refuses; refused everywhere so that a project merges
    // alike on every system.
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored at both ends: "con" and "COM1" are refused, "console" passes.
    if (reserved.match(title).hasMatch())
        return fail(error, QStringLiteral("the title is a reserved file name"));
    static const QRegularExpression refused(QStringLiteral("[<>:\"|?*]"));
    if (refused.match(title).hasMatch() || title.endsWith(QLatin1Char(' ')) ||
        title.endsWith(QLatin1Char('.')))
        return fail(error, QStringLiteral("the title is not a valid file name"));
    // The limit counts UTF-8 bytes, suffix included: 252 ASCII letters plus ".py" make exactly 255
    // and pass, while a letter such as "é" costs two.
    if ((title + QStringLiteral(".py")).toUtf8().size() > 255)
        return fail(error, QStringLiteral("the title is too long for a file name"));
    return true;
}
} // namespace

// Finds P from the shape of the path, then follows the folders from "src" downwards. A path of
// another shape, or a project folder that does not exist, gives "" because there is nothing to
// compare with.
QString ProjectPaths::link_out_problem(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // P/src or P/src/<name>
    QString project = QFileInfo(clean).path();
    if (QFileInfo(clean).fileName() != QLatin1String("src")) {
        if (QFileInfo(project).fileName() != QLatin1String("src"))
            return QString();
        project = QFileInfo(project).path();
    }
    // Where "src" begins in `clean`: for the project "/home/p" that is 7 + 1 = 8. A root such as
    // "/" already ends with its separator, so nothing is added.
    const qsizetype src = project.size() + (project.endsWith(QLatin1Char('/')) ? 0 : 1);
    const QString project_canonical = QFileInfo(project).canonicalFilePath();
    if (project_canonical.isEmpty())
        return QString();
    // Compared as a list of components, since as plain text "/home/p2/src" would seem to begin
    // with "/home/p".
    const QStringList inside = project_canonical.split(QLatin1Char('/'));
    QString path = project;
    for (const QString& part : clean.mid(src).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = QDir(path).filePath(part);
        const QFileInfo info(path);
        // Ordinary folders cannot leave the project, so only links are resolved. A link whose
        // target stays inside the project is accepted.
        if (!info.isSymLink())
            continue;
        // Empty for a broken link, which is then refused wherever it points, with its raw target
        // shown in the message.
        const QString target = info.canonicalFilePath();
        const QStringList reached = (target.isEmpty() ? info.symLinkTarget() : target).split(QLatin1Char('/'));
        if (target.isEmpty() || reached.mid(0, inside.size()) != inside)
            return QStringLiteral("the folder %1 is a link to %2, outside the project")
                .arg(path, target.isEmpty() ? info.symLinkTarget() : target);
    }
    return QString();
}

QString ProjectPaths::title_problem(const QString& title) {
    QString why;
    return title_is_safe(title, &why) ? QString() : why;
}

// The title is judged before the disk is looked at. The returned file need not exist yet, but
// `folder` must.
QString ProjectPaths::module_file(const QString& folder, const QString& title, QString* error) {
    if (!title_is_safe(title, error))
        return QString();
    const QFileInfo dir(folder);
    if (!dir.isDir())
        return fail(error, QStringLiteral("the source folder does not exist")), QString();
    const QString target = module_path(folder, title);
    const QFileInfo info(target);
    // Tested on its own because exists() follows the link and is false for a broken one, which
    // would otherwise pass as a file not yet written.
    if (info.isSymLink())
        return fail(error, QStringLiteral("the module file is a symbolic link")), QString();
    if (info.exists() && !info.isFile())
        return fail(error, QStringLiteral("the module file is not a regular file")), QString();
    // Both sides are resolved, so a source folder that is itself reached through a link still
    // compares equal.
    const QStringList inside = QFileInfo(info.absolutePath()).canonicalFilePath().split(QLatin1Char('/'));
    const QStringList expected = dir.canonicalFilePath().split(QLatin1Char('/'));
    if (inside != expected)
        return fail(error, QStringLiteral("the module file would lie outside the source folder")), QString();
    return target;
}

// Uses the title as given; module_file has checked it before it calls here.
QString ProjectPaths::module_path(const QString& folder, const QString& title) {
    return QDir::cleanPath(QDir(QFileInfo(folder).absoluteFilePath()).absoluteFilePath(title + QStringLiteral(".py")));
}

QString ProjectPaths::package_folder(const QString& src_folder, const QString& package, QString* error) {
    if (package.isEmpty())
        return src_folder;
    QString folder = src_folder;
    // Empty parts are kept by the split, so "a//b" or "a/" yields an empty component, which is
    // refused like an empty title.
    for (const QString& part : package.split(QLatin1Char('/'))) {
        QString why;
        // "." gets its own test and leaves `why` empty, which is how the message below knows to
        // supply the reason itself.
        if (part == QLatin1String(".") || !title_is_safe(part, &why))
            return fail(error, QStringLiteral("the package path \"%1\" is refused: %2")
                                   .arg(package, why.isEmpty() ? QStringLiteral("it holds \".\"") : why)),
                   QString();
        folder = QDir(folder).filePath(part);
        const QFileInfo info(folder);
        // Tested at each level, so a link in the middle of the path is caught too. A folder that
        // does not exist yet is accepted.
        if (info.isSymLink())
            return fail(error, QStringLiteral("the package folder %1 is a symbolic link").arg(folder)), QString();
        if (info.exists() && !info.isDir())
            return fail(error, QStringLiteral("%1 is not a folder").arg(folder)), QString();
    }
    return folder;
}

QString ProjectPaths::module_file(const QString& src_folder, const QString& package, const QString& title,
                                  QString* error) {
    const QString folder = package_folder(src_folder, package, error);
    return folder.isEmpty() ? QString() : module_file(folder, title, error);
}

// Package "a/b" and title "tool" give "a/b/tool", so equal titles in different packages stay
// apart.
QString ProjectPaths::module_key(const QString& package, const QString& title) {
    return package.isEmpty() ? title : package + QLatin1Char('/') + title;
}

// Lookups are case-sensitive: "None" is a keyword, "none" is not.
const QStringList& ProjectPaths::python_keywords() {
    static const QStringList keywords{
        "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
        "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
        "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
        "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};
    return keywords;
}

QString ProjectPaths::import_warning(const QString& title) {
    const QString problem = import_problem(title);
    return problem.isEmpty()
               ? QString()
               : QStringLiteral("Module %1: %2, so the other modules cannot import it").arg(title, problem);
}

// Stricter than title_problem about characters: "my-tool" can name a file but not an import. The
// blank test must come first, as at(0) needs a non-empty title. Letters beyond ASCII are accepted.
QString ProjectPaths::import_problem(const QString& title) {
    if (title.trimmed().isEmpty())
        return QStringLiteral("the title is blank");
    if (title.at(0).isDigit())
        return QStringLiteral("the title begins with a digit");
    for (const QChar c : title)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return QStringLiteral("the title holds \"%1\", which a Python name cannot hold").arg(c);
    if (python_keywords().contains(title))
        return QStringLiteral("the title is a Python keyword");
    return QString();
}
