#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class BaseItem;
class DesignScene;

// What the isolation dialog asks for.
struct IsolationQuery {
    QString text;          // already trimmed; empty finds nothing
    QString topic = "All"; // "All", "Code", "Tag", "Comment" or "Docstring"
    bool match_case = false;
    bool whole_word = false;
};

// The scene side of isolation: searching the items' code, tag, comment and docstring,
// and greying out every item without a hit.
class ItemIsolation {
public:
    // One row per hit, numbered from 1, for the items in the order given (the scene's
    // order); suppressed items are never found.
    QList<QVariantMap> search(const QList<BaseItem*>& items, const IsolationQuery& query);
    // The per-item code lines kept between searches.
    void clear_cache() { cache_.clear(); }
    int cached_items() const { return int(cache_.size()); }

    // Every item not named gets the isolation look; the named ones lose it and the folds
    // above them open.
    static void isolate_items(DesignScene& scene, const QStringList& item_ids);
    static void unisolate_items(DesignScene& scene);

private:
    struct CodeLines {
        QString code;
        QString lower_code;
        QStringList lines;
        QStringList lower_lines;
    };
    const CodeLines* _code_of(const BaseItem* item);

    QHash<const BaseItem*, CodeLines> cache_;
};
