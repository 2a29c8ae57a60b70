#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>

class BaseItem;
class DesignScene;
class QWidget;

// What the isolation dialog asks for.
struct IsolationQuery {
    QString text;          // already trimmed; empty finds nothing
    QString topic = "All"; // "All", "Code", "Tag", "Comment" or "Docstring"
    bool match_case = false;
    bool whole_word = false;
};

// One item as the search reads it: copied on the GUI thread, searched on any thread.
struct IsolationEntry {
    const void* key = nullptr; // the item, only to find its cached lines again
    QString item_id;
    QString title;
    QString item_type;
    QString code;
    QString item_tag;
    QString comment;
    QString docstring;
    bool suppressed = false;
};

// The scene side of isolation: searching the items' code, tag, comment and docstring,
// and greying out every item without a hit.
class ItemIsolation {
public:
    // One row per hit, numbered from 1, for the items in the order given (the scene's
    // order); suppressed items are never found.
    QList<QVariantMap> search(const QList<BaseItem*>& items, const IsolationQuery& query);
    // The same over a snapshot; a raised `stop` ends the search early (its rows are then
    // incomplete).
    QList<QVariantMap> search(const QList<IsolationEntry>& entries, const IsolationQuery& query,
                              const std::atomic_bool* stop = nullptr);
    static QList<IsolationEntry> snapshot(const QList<BaseItem*>& items);
    // The per-item code lines kept between searches.
    void clear_cache() { cache_.clear(); }
    int cached_items() const { return int(cache_.size()); }

    // Every item not named gets the isolation look; the named ones lose it and the folds
    // above them open.
    static void isolate_items(DesignScene& scene, const QStringList& item_ids);
    static void unisolate_items(DesignScene& scene);

    // The search dialog: the application installs the factory that builds it for a scene
    // (the canvas does not know the panels); the scene keeps its one dialog for its lifetime.
    using Factory = std::function<QWidget*(DesignScene* scene)>;
    static Factory& factory();
    // Shows the scene's dialog, built on first need.
    static void show_dialog(DesignScene& scene);

private:
    struct CodeLines {
        QString code;
        QString lower_code;
        QStringList lines;
        QStringList lower_lines;
    };
    const CodeLines* _code_of(const IsolationEntry& item);

    QHash<const void*, CodeLines> cache_;
};
