/*
 * Keeps the list of recent project files in the settings and mirrors it in a menu. `paths` is the
 * filtered view of the stored list, and both `add` and the menu start from it; `_store` is the one
 * place that writes, and it saves the settings and rebuilds the menu each time.
 */
#include "app/RecentProjects.h"

#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {
const char* const KEY = "recent_projects";

QString normalised(const QString& path) {
    // Makes different spellings of a path equal as text, which `removeAll` in `add` relies on to
    // avoid duplicates.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

RecentProjects::RecentProjects(QMenu* menu, Settings& settings, OpenCallback open)
    : QObject(menu), menu_(menu), settings_(settings), open_(std::move(open)) {
    // files deleted or moved since the last start drop out when the menu opens
    connect(menu_, &QMenu::aboutToShow, this, &RecentProjects::rebuild_menu);
    rebuild_menu();
}

QStringList RecentProjects::paths() const {
    QStringList out;
    for (const QVariant& v : settings_.get(KEY).toList()) {
        // Missing files are only skipped here; they leave the setting at the next `_store`.
        const QString path = v.toString();
        if (!path.isEmpty() && QFileInfo(path).isFile() && !out.contains(path))
            out.append(path);
    }
    return out.mid(0, max_entries);
}

void RecentProjects::_store(const QStringList& paths) {
    settings_.set(KEY, QVariant(paths));
    settings_.save();
    rebuild_menu();
}

void RecentProjects::add(const QString& path) {
    if (path.isEmpty())
        return;
    const QString file = normalised(path);
    QStringList list = paths();
    list.removeAll(file);
    list.prepend(file);
    _store(list.mid(0, max_entries));
}

void RecentProjects::clear() {
    _store({});
}

void RecentProjects::rebuild_menu() {
    menu_->clear();
    const QStringList list = paths();
    for (int i = 0; i < list.size(); ++i) {
        // The tenth entry gets the digit 0, from 10 % 10. An & in a file name is doubled, or the
        // menu would take it for a mnemonic.
        const QFileInfo info(list[i]);
        // the number is the mnemonic: Alt+F, R, 1 opens the newest
        const QString text = QString("&%1 %2").arg((i + 1) % 10).arg(info.fileName().replace('&', "&&"));
        QAction* entry = menu_->addAction(text);
        entry->setToolTip(QDir::toNativeSeparators(info.absolutePath()));
        entry->setStatusTip(QDir::toNativeSeparators(info.absoluteFilePath()));
        const QString path = list[i];
        connect(entry, &QAction::triggered, this, [this, path] {
            if (open_)
                open_(path);
        });
    }
    if (list.isEmpty())
        menu_->addAction("(No Recent Projects)")->setEnabled(false);
    menu_->addSeparator();
    QAction* clear_entry = menu_->addAction("&Clear Recent Projects");
    clear_entry->setEnabled(!list.isEmpty());
    connect(clear_entry, &QAction::triggered, this, &RecentProjects::clear);
    menu_->setToolTipsVisible(true);
}
