#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

// A to-do entry is three texts: task, priority, status. Records coming from files or
// older versions may hold anything in their "todo_list"; these helpers turn such a
// value into well-formed entries and back into the form the bus carries.
class TodoEntries {
public:
    using List = QList<QStringList>;

    static const QStringList& priorities(); // "LOW", "MEDIUM", "HIGH"
    static const QStringList& statuses();   // "Open", "In Progress", "On Hold", "Done"

    // Every element of a list value becomes an entry; anything that is not a list is empty.
    static List normalise(const QVariant& value);
    static QStringList normalise_entry(const QVariant& entry);

    // What the table shows for a stored value that is not one of the fixed ones.
    static QString display_priority(const QString& priority);
    static QString display_status(const QString& status);

    static QColor color_of(const QString& value);

    // QVariantList of QVariantList rows of texts, the form of the inspector record.
    static QVariantList to_variant(const List& list);

private:
    static QString _text_of(const QVariant& value);
    static bool _is_falsy(const QVariant& value);
};
