#pragma once

#include <QString>
#include <QStringView>

// The path of an item: "/" for a root, "/ID" for a root's child, the parent's path and
// "/ID" below that. Live items and the plain design tree of a file name their places
// by this one rule.
namespace TreePaths {

// Sets `path` for an item with identifier `id` under a parent with path `parent_path`
// (nullptr for a root; "" marks the parent a root). A path that is right already is
// kept, without building a new text: a restored path nearly always is.
inline void set(QString& path, const QString* parent_path, bool parent_is_root, QStringView id) {
    const QStringView prefix = !parent_path || parent_is_root ? QStringView() : QStringView(*parent_path);
    const QStringView last = parent_path ? id : QStringView();
    const qsizetype n = prefix.size();
    if (path.size() == n + 1 + last.size() && path.startsWith(prefix) && path.at(n) == u'/' &&
        QStringView(path).sliced(n + 1) == last)
        return;
    path.clear();
    path.reserve(n + 1 + last.size());
    path.append(prefix).append(u'/').append(last);
}

} // namespace TreePaths
