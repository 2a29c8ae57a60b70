#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Per-item code versions, oldest first, at most ten per item; memory only.
class CodeHistory {
public:
    static constexpr int MAX_VERSIONS = 10;

    // Appends `code` unless it equals the newest version.
    void add(const QString& item_id, const QString& code);
    bool has(const QString& item_id) const { return versions_.contains(item_id); }
    QStringList versions(const QString& item_id) const { return versions_.value(item_id); }
    // Drops the newest version and returns the one before it (the caller checked there are two).
    QString step_back(const QString& item_id);

private:
    QHash<QString, QStringList> versions_;
};
