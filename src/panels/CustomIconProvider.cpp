/*
 * Picks an icon for a file entry in two steps: the entry gives an image file name, and the name is
 * the key into a hash filled by the constructor. When no image was found for that name, Qt's own
 * provider supplies the icon.
 */
#include "panels/CustomIconProvider.h"

#include "core/AppPaths.h"

#include <QFileInfo>

namespace {
// Has to list every name that icon_file_for() can return; one left out is never loaded and falls
// back to Qt's icon.
const QStringList& icon_files() {
    static const QStringList files = {"folder.png", "python_icon.png", "ipynb_icon.png", "txt.png",
                                      "json.png",   "csv.png",         "db.png",         "image.png",
                                      "oop1.png",   "file_unknown.png"};
    return files;
}
} // namespace

CustomIconProvider::CustomIconProvider() {
    for (const QString& file : icon_files()) {
        const QString path = AppPaths::image(file);
        if (!path.isEmpty())
            icons_.insert(file, QIcon(path));
    }
}

QString CustomIconProvider::icon_file_for(const QFileInfo& info) {
    // Tested before the suffix, so a folder called "x.py" still looks like a folder.
    if (info.isDir())
        return "folder.png";
    // Only the part after the last dot counts, in any case: "notes.txt.JSON" gives "json".
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("py"))
        return "python_icon.png";
    if (suffix == QLatin1String("ipynb"))
        return "ipynb_icon.png";
    if (suffix == QLatin1String("txt"))
        return "txt.png";
    if (suffix == QLatin1String("json"))
        return "json.png";
    if (suffix == QLatin1String("csv"))
        return "csv.png";
    if (suffix == QLatin1String("db"))
        return "db.png";
    if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image.png";
    if (suffix == QLatin1String("oop"))
        return "oop1.png";
    return "file_unknown.png";
}

QIcon CustomIconProvider::icon(const QFileInfo& info) const {
    const auto it = icons_.constFind(icon_file_for(info));
    if (it != icons_.constEnd())
        return *it;
    return QFileIconProvider::icon(info);
}
