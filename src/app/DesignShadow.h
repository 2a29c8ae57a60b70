#pragma once

#include "app/DesignChange.h"
#include "canvas/ItemRecord.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

class BaseItem;
class ConnectionItem;
class DesignScene;

// The design as the history last saw it: each code item's saved fields in scene order and
// each saved connection. Holding it against the scene finds what a change touched in one
// pass of cheap comparisons (the texts are shared with the items, so an untouched one
// compares by pointer), without building the document of a large design.
class DesignShadow {
public:
    // Takes the scene as it is now.
    void capture(const DesignScene& scene);
    // What differs between the scene and the picture; afterwards the picture shows the scene.
    // With `looked`, only those items can have changed fields (others can only come or go).
    // `before_change` runs once a difference is found, while the picture is still the old one.
    DesignChange update(const DesignScene& scene, const QSet<const BaseItem*>* looked = nullptr,
                        const std::function<void()>& before_change = {});
    // The scene may differ from the picture (true can be a field that only looks changed).
    bool differs(const DesignScene& scene) const;
    // The digest the project writer gives the design in the picture (beside the document's
    // other top-level members), as if the picture were the scene.
    QString digest(const nlohmann::ordered_json& project_dict) const;
    void clear();

private:
    struct Entry {
        quint64 order = 0;
        const BaseItem* object = nullptr; // never followed: the item may be gone
        ItemRecord record;
        QColor color;
        const BaseItem* parent = nullptr;
        QList<BaseItem*> children;
        QStringList child_ids;
    };
    struct Link {
        quint64 order = 0;
        const ConnectionItem* object = nullptr; // never followed either
        QString id, from, to;
        QColor color;
        int width = 0, style = 0;
        double straight = 0;
        nlohmann::ordered_json record;
    };
    static Entry entry_of(quint64 order, const BaseItem* item);
    static bool shows(const Entry& entry, const BaseItem& item);
    static Link link_of(quint64 order, const ConnectionItem* c);
    static bool shows(const Link& link, const ConnectionItem& c);
    void _update_items(const DesignScene& scene, const QSet<const BaseItem*>* looked, DesignChange& change,
                       const std::function<void()>& before_change);
    void _update_links(const DesignScene& scene, DesignChange& change,
                       const std::function<void()>& before_change);

    std::vector<Entry> items_; // by scene order
    std::vector<Link> links_;  // by connection order, saved ones only
};
