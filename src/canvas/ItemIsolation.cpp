/*
 * Searches items for a text and greys out the ones that are not wanted. A search runs over plain
 * copies of the items, taken by snapshot, so it does not touch the scene; the code of each item is
 * split into lines once and cached by item address. Rows come out in the order of the entries.
 * isolate_items and unisolate_items work on the live items instead, and show_dialog brings up the
 * scene's search dialog.
 */
#include "canvas/ItemIsolation.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QRegularExpression>
#include <QWidget>
#include <QSet>

namespace {
QVariantMap base_row(const IsolationEntry& item, const QString& match_type) {
    return {{"item_id", item.item_id},
            {"title", item.title},
            {"item_type", item.item_type},
            {"match_type", match_type}};
}

// Starts of the hits in a text that is already in the compared case.
QList<qsizetype> hits_in(const QString& text, const QString& needle, const QRegularExpression* word_rx) {
    QList<qsizetype> out;
    if (word_rx) {
        auto it = word_rx->globalMatch(text);
        while (it.hasNext())
            out.append(it.next().capturedStart());
        return out;
    }
    // occurrences do not overlap: "aa" in "aaa" is one hit
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        out.append(at);
    return out;
}

bool has_hit(const QString& text, const QString& needle, const QRegularExpression* word_rx) {
    return word_rx ? word_rx->match(text).hasMatch() : text.contains(needle);
}
} // namespace

// Gives the item's lines in both cases, or nullptr for empty code. The pointer leads into the
// cache and holds until the next insert or clear, so use it before asking for another item. The
// cache is changed here without a lock, so searches on one object must not overlap.
const ItemIsolation::CodeLines* ItemIsolation::_code_of(const IsolationEntry& item) {
    if (item.code.isEmpty())
        return nullptr;
    auto it = cache_.find(item.key);
    // The entry keeps a shared copy of the code, so a changed code (or a new item at a
    // reused address) can never share its buffer: the entry is rebuilt then.
    if (it != cache_.end() && it->code.isSharedWith(item.code))
        return &*it;
    CodeLines entry;
    entry.code = item.code;
    entry.lower_code = item.code.toLower();
    entry.lines = item.code.split(QLatin1Char('\n'));
    entry.lower_lines.reserve(entry.lines.size());
    for (QString& line : entry.lines) {
        // A carriage return left over from a Windows line ending is cut off, so it shows up
        // neither in a hit nor in the line's content.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        entry.lower_lines.append(line.toLower());
    }
    return &*cache_.insert(item.key, std::move(entry));
}

QList<IsolationEntry> ItemIsolation::snapshot(const QList<BaseItem*>& items) {
    QList<IsolationEntry> out;
    out.reserve(items.size());
    for (const BaseItem* item : items)
        if (item)
            out.append({item, item->item_id(), item->title, item->item_type, item->code, item->item_tag,
                        item->comment, item->docstring, item->item_suppress});
    return out;
}

QList<QVariantMap> ItemIsolation::search(const QList<BaseItem*>& items, const IsolationQuery& query) {
    return search(snapshot(items), query);
}

QList<QVariantMap> ItemIsolation::search(const QList<IsolationEntry>& entries, const IsolationQuery& query,
                                         const std::atomic_bool* stop) {
    QList<QVariantMap> rows;
    // An empty text must end here: hits_in moves on by the length of the needle, and with a length
    // of zero it would stay at the same place forever.
    if (query.text.isEmpty())
        return rows;
    const QString needle = query.match_case ? query.text : query.text.toLower();
    QRegularExpression word_rx;
    // The needle is escaped, so "a.b" finds "a.b" and not "axb". With Unicode properties, accented
    // letters count as part of a word, so a word does not end in front of one.
    if (query.whole_word)
        word_rx = QRegularExpression("\\b" + QRegularExpression::escape(needle) + "\\b",
                                     QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression* rx = query.whole_word ? &word_rx : nullptr;
    const bool all = query.topic == QLatin1String("All");
    auto wants = [&](const char* field) { return all || query.topic == QLatin1String(field); };
    auto compared = [&](const QString& text) { return query.match_case ? text : text.toLower(); };

    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The flag is read at entries 0, 512, 1024 and so on, so one raised beforehand gives no
        // rows. Relaxed order is enough because the flag guards no other data.
        if (stop && i % 512 == 0 && stop->load(std::memory_order_relaxed))
            break;
        const IsolationEntry& item = entries[i];
        if (item.suppressed)
            continue;
        if (wants("Code")) {
            bool found = false;
            if (const CodeLines* code = _code_of(item)) {
                const QStringList& lines = query.match_case ? code->lines : code->lower_lines;
                for (qsizetype n = 0; n < lines.size(); ++n) {
                    for (qsizetype at : hits_in(lines[n], needle, rx)) {
                        // The hit is found in the compared text, but the row shows the line as
                        // written: searching "foo" in "Foo = 1" gives the word "Foo".
                        const QString& written = code->lines[n];
                        QVariantMap row = base_row(item, "Code");
                        // Lines count from 1, while "char" counts from 0 within the line.
                        row["line"] = int(n + 1);
                        row["char"] = int(at);
                        row["word"] = written.mid(at, needle.size());
                        row["content"] = written.trimmed().left(100);
                        row["row"] = int(rows.size() + 1);
                        rows.append(row);
                        found = true;
                    }
                }
            }
            // Code hits stand for the whole item: with the topic "All", a name found twice in the
            // code and once in the tag gives two "Code" rows and no "Tag" row.
            if (found)
                continue;
        }
        // The order is a ranking: the first field with a hit gives the item's single row, and the
        // break skips the others. Such a row has no line, char or word.
        const std::pair<const char*, const QString*> fields[] = {
            {"Tag", &item.item_tag}, {"Comment", &item.comment}, {"Docstring", &item.docstring}};
        for (const auto& [name, text] : fields) {
            if (!wants(name) || text->isEmpty() || !has_hit(compared(*text), needle, rx))
                continue;
            QVariantMap row = base_row(item, name);
            row["content"] = text->left(100);
            row["row"] = int(rows.size() + 1);
            rows.append(row);
            break;
        }
    }
    return rows;
}

void ItemIsolation::isolate_items(DesignScene& scene, const QStringList& item_ids) {
    // With an empty list, every code item gets the isolation look and no folds are opened.
    const QSet<QString> wanted(item_ids.begin(), item_ids.end());
    QList<BaseItem*> hits;
    for (BaseItem* item : scene.code_items()) {
        const bool isolate = !wanted.contains(item->item_id());
        if (!isolate)
            hits.append(item);
        // a look that stays costs no repaint
        if (item->item_isolate != isolate) {
            item->item_isolate = isolate;
            item->update();
        }
    }
    scene._unfold_parents_of(hits);
}

void ItemIsolation::unisolate_items(DesignScene& scene) {
    for (BaseItem* item : scene.code_items()) {
        item->item_isolate = false;
        item->update();
    }
}

// One factory serves all scenes. It is returned by reference so that it can be assigned, and it is
// empty until then, in which case show_dialog builds nothing.
ItemIsolation::Factory& ItemIsolation::factory() {
    static Factory factory;
    return factory;
}

void ItemIsolation::show_dialog(DesignScene& scene) {
    if (!scene.isolate_items_widget && factory())
        scene.isolate_items_widget = factory()(&scene);
    if (!scene.isolate_items_widget)
        return;
    scene.isolate_items_widget->show();
    // The dialog may already be open behind another window, where show alone would not bring it
    // forward.
    scene.isolate_items_widget->raise();
    scene.isolate_items_widget->activateWindow();
}
