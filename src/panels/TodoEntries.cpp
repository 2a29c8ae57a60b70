/*
 * Turns loosely typed to-do data into rows of exactly three texts, and such rows back into
 * variants. normalise hands each element of a list to normalise_entry, which fills missing or
 * unset cells with defaults but keeps unknown texts. The display functions replace those unknown
 * texts later, for showing. The class holds no state beyond constant tables, so calls do not
 * affect one another.
 */
#include "panels/TodoEntries.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonValue>

const QStringList& TodoEntries::priorities() {
    static const QStringList values{"LOW", "MEDIUM", "HIGH"};
    return values;
}

const QStringList& TodoEntries::statuses() {
    static const QStringList values{"Open", "In Progress", "On Hold", "Done"};
    return values;
}

static bool is_list(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::QVariantList || t == QMetaType::QStringList;
}

bool TodoEntries::_is_falsy(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    if (value.typeId() == QMetaType::Bool)
        return !value.toBool();
    // An empty text would show an empty combo box value; treat it as unset.
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty();
    // Numbers count as set, even 0: a priority of 0 is stored as the text "0", which
    // display_priority then shows as LOW.
    return false;
}

// Texts as the files were written by the earlier, Python-based versions.
QString TodoEntries::_text_of(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return "None";
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    default:
        return value.toString();
    }
}

QStringList TodoEntries::normalise_entry(const QVariant& entry) {
    auto task_of = [](const QVariant& v) {
        const QString text = _text_of(v);
        return text == "False" || text == "None" ? QString() : text;
    };
    // A bare value is taken as the task: "Buy milk" becomes "Buy milk", LOW, Open.
    if (!is_list(entry))
        return {task_of(entry), "LOW", "Open"};
    const QVariantList cells = entry.toList();
    const QString task = cells.size() > 0 ? task_of(cells[0]) : QString();
    // The text is stored as it came, so "high" stays "high" here and only display_priority raises
    // it to HIGH. Cells after the third are ignored.
    const QString priority = cells.size() > 1 && !_is_falsy(cells[1]) ? _text_of(cells[1]) : QString("LOW");
    const QString status = cells.size() > 2 && !_is_falsy(cells[2]) ? _text_of(cells[2]) : QString("Open");
    return {task, priority, status};
}

TodoEntries::List TodoEntries::normalise(const QVariant& value) {
    List out;
    if (!is_list(value))
        return out;
    const QVariantList entries = value.toList();
    out.reserve(entries.size());
    for (const QVariant& e : entries)
        out.append(normalise_entry(e));
    return out;
}

QString TodoEntries::display_priority(const QString& priority) {
    const QString upper = priority.toUpper();
    return priorities().contains(upper) ? upper : QString("LOW");
}

QString TodoEntries::display_status(const QString& status) {
    // Unlike a priority, a status must match in case as well: "done" gives Open.
    return statuses().contains(status) ? status : QString("Open");
}

QColor TodoEntries::color_of(const QString& value) {
    static const QHash<QString, QColor> colors{
        {"LOW", QColor("#4CAF50")},  {"MEDIUM", QColor("#FF9800")},      {"HIGH", QColor("#F44336")},
        {"Open", QColor("#2196F3")}, {"In Progress", QColor("#FFC107")}, {"On Hold", QColor("#F44336")},
        {"Done", QColor("#4CAF50")}};
    // A text that is not in the table gives a default, invalid QColor.
    return colors.value(value);
}

QVariantList TodoEntries::to_variant(const List& list) {
    QVariantList out;
    out.reserve(list.size());
    for (const QStringList& entry : list) {
        QVariantList row;
        for (const QString& cell : entry)
            row.append(cell);
        // The QVariant wrapper keeps the row as one element; appending the bare list would join
        // its cells to the outer list.
        out.append(QVariant(row));
    }
    return out;
}
