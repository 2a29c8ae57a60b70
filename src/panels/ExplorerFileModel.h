#pragma once

#include <QFileSystemModel>

// The explorer's writable file-system model. Names typed by the user never leave the
// entry's folder: in-place renames go through the same check as the Rename box.
class ExplorerFileModel : public QFileSystemModel {
    Q_OBJECT
public:
    explicit ExplorerFileModel(QObject* parent = nullptr);

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Why `name` cannot name an entry in a folder, or "" when it can.
    static QString name_refusal(const QString& name);
    // True when `path` is an entry below `root` (not `root` itself). The entry's own last
    // component is not resolved, so a symbolic link counts where it lies, not where it points.
    static bool is_inside(const QString& root, const QString& path);
};
