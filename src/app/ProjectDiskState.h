#pragma once

#include <QString>

// What the open project's file looked like on disk when this instance last read or wrote
// it (identity, size, modification time), so that a change by someone else is noticed
// on focus and before a save.
class ProjectDiskState {
public:
    // The file as it is now is ours (just read or written).
    void remember(const QString& path);
    void forget();
    const QString& path() const { return path_; }

    // The file differs from what we read or wrote last (changed, replaced or removed).
    bool changed_by_others() const;
    // As changed_by_others(), but not for a change the user was already asked about.
    bool newly_changed() const;
    // The change on disk now has been put to the user.
    void acknowledge();

    // Identity, size and modification time of the file now ("missing" when there is none).
    static QString stamp_of(const QString& path);

private:
    QString path_;
    QString ours_;
    QString seen_;
};
