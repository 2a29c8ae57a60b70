/*
 * A file system model that allows renaming in place but checks the new name first. An edit of the
 * name column passes the name rules, then a test that the target is free, and only then reaches
 * Qt's own rename; each refusal shows a warning and returns false. The path check is a separate
 * static helper that the rename does not call.
 */
#include "panels/ExplorerFileModel.h"

#include "core/Dialogs.h"

#include <QDir>
#include <QFileInfo>

ExplorerFileModel::ExplorerFileModel(QObject* parent) : QFileSystemModel(parent) {
    // QFileSystemModel is read-only by default and would refuse edits.
    setReadOnly(false);
}

QString ExplorerFileModel::name_refusal(const QString& name) {
    if (name.trimmed().isEmpty())
        return "The name is empty.";
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString("\"%1\" is not a name for a file or folder.").arg(name);
    if (name.contains('/') || name.contains('\\'))
        return QString("\"%1\" contains a path separator; give a name without \"/\" or \"\\\".").arg(name);
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return "The name contains a control character.";
    return {};
}

// Resolves the folder that holds the entry, not the entry itself, so a symbolic link counts where
// it lies and the entry need not exist. The root is not inside itself: for "/a/b" the holding
// folder "/a" has fewer parts.
bool ExplorerFileModel::is_inside(const QString& root, const QString& path) {
    const QString canonical_root = QFileInfo(root).canonicalFilePath();
    const QFileInfo entry(path);
    const QString parent = QFileInfo(entry.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing root or parent
    // folder gives false.
    if (canonical_root.isEmpty() || parent.isEmpty() || entry.fileName().isEmpty())
        return false;
    if (entry.fileName() == QLatin1String(".") || entry.fileName() == QLatin1String(".."))
        return false;
    // by components: "/a/bc" is not inside "/a/b"
    const QStringList root_parts = canonical_root.split('/', Qt::SkipEmptyParts);
    const QStringList parent_parts = parent.split('/', Qt::SkipEmptyParts);
    if (parent_parts.size() < root_parts.size())
        return false;
    for (qsizetype i = 0; i < root_parts.size(); ++i)
        if (parent_parts[i] != root_parts[i])
            return false;
    return true;
}

bool ExplorerFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0)
        return QFileSystemModel::setData(index, value, role);
    const QString name = value.toString();
    // Closing the editor without a change is a success and must not reach the test below, which
    // would find the entry itself.
    if (name == index.data().toString())
        return true;
    if (const QString refusal = name_refusal(name); !refusal.isEmpty()) {
        dialogs().warning(nullptr, "Error", "Could not rename:\n" + refusal);
        return false;
    }
    const QString target = QFileInfo(filePath(index)).absolutePath() + "/" + name;
    // exists() follows links and is false for a broken one, so isSymLink() is needed to see that
    // the name is in use.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        dialogs().warning(nullptr, "Error", QString("Could not rename:\n\"%1\" already exists.").arg(name));
        return false;
    }
    if (!QFileSystemModel::setData(index, value, role)) {
        dialogs().warning(nullptr, "Error",
                          QString("Could not rename:\n%1 could not be renamed to \"%2\".")
                              .arg(QDir::toNativeSeparators(filePath(index)), name));
        return false;
    }
    return true;
}
