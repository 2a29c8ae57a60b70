#pragma once

#include <QList>
#include <QSet>
#include <QString>

class BaseItem;
class DatumItem;
class DesignScene;
class QGraphicsScene;

// The markers a relation analysis hangs on items: one per item and side, its labels
// joined. Kept with the set of items that carry any, so looking one up stays cheap when
// an analysis hangs tens of thousands.
class DatumMarkers {
public:
    const QList<DatumItem*>& items() const { return items_; }
    // The marker on that side of the item, nullptr when there is none.
    DatumItem* of(const BaseItem* item, const QString& direction) const;
    // A new marker, or the label added to the one there.
    void add_or_update(BaseItem* item, const QString& direction, const QString& label);
    // Removes every marker and says so (the "Clear Datums" command).
    void clear_all(DesignScene& scene);
    // The markers of an item that leaves the scene leave with it.
    void forget(const BaseItem* item);
    // Removes every marker without a word (a new analysis run starts with this).
    void remove_all(QGraphicsScene& scene);

private:
    QList<DatumItem*> items_;
    QSet<const BaseItem*> owners_;
};
