/*
 * Works out connector lines between item boxes and draws them as one graphics item behind the
 * others. show_in creates or removes that item together with a timer owned by the scene; the timer
 * and show_in both call refresh, which has lines_of derive the whole list again and repaints only
 * if it differs from the stored one. Later calls reach the item through a pointer held as a
 * property of the timer, so the two must live and die together.
 */
#include "canvas/RelationLines.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemCode.h"
#include "canvas/ItemKinds.h"
#include "codegen/InheritanceTable.h"
#include "codegen/ModuleImports.h"

#include <QHash>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {
QRectF box_of(const BaseItem* item) {
    return QRectF(item->scenePos(), QSizeF(BaseItem::ROW_WIDTH, BaseItem::ROW_HEIGHT));
}

// From the edge of one box to the edge of the other, along the line between their centres.
QLineF between(const QRectF& from, const QRectF& to) {
    const QLineF centres(from.center(), to.center());
    // Tries the four sides in turn and returns the first real crossing. Unbounded hits also write
    // to p, so p only counts when the test succeeds.
    auto edge = [](const QRectF& box, const QLineF& l) {
        QPointF p = l.p1();
        for (const QLineF& side :
             {QLineF(box.topLeft(), box.topRight()), QLineF(box.topRight(), box.bottomRight()),
              QLineF(box.bottomRight(), box.bottomLeft()), QLineF(box.bottomLeft(), box.topLeft())})
            if (l.intersects(side, &p) == QLineF::BoundedIntersection)
                return p;
        // No side is crossed when the other box's centre lies inside this box, so the end falls
        // back to this box's centre.
        return l.p1();
    };
    // The second call gets the line reversed, so that its fallback, the line's start, is the
    // centre of the target box.
    return QLineF(edge(from, centres), edge(to, QLineF(centres.p2(), centres.p1())));
}

// The timer that keeps the lines up to date carries the item, so it is found without a
// walk over the scene's items.
const char* const TIMER = "RelationLinesTimer";

QTimer* refresh_timer(const DesignScene& scene) {
    return scene.findChild<QTimer*>(TIMER, Qt::FindDirectChildrenOnly);
}

RelationLines* lines_item(const DesignScene& scene) {
    const QTimer* timer = refresh_timer(scene);
    // The void pointer was made from a RelationLines pointer in show_in and must be cast back to
    // exactly that type.
    return timer ? static_cast<RelationLines*>(timer->property("lines").value<void*>()) : nullptr;
}
} // namespace

RelationLines::RelationLines(int kinds) : kinds_(kinds) {
    setZValue(-1); // under every item
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

RelationLines::~RelationLines() {
    // The timer's callback holds a bare pointer to this item, so the timer must not outlive it. If
    // the timer went first, the QPointer is null and the delete does nothing.
    delete timer_;
}

QList<RelationLines::Line> RelationLines::lines_of(const DesignScene& scene, int kinds) {
    QList<Line> out;
    const QList<BaseItem*> roots = scene.root_items();
    if (kinds & Imports) {
        QStringList titles;
        QHash<QString, const BaseItem*> by_title;
        for (const BaseItem* r : roots) {
            titles << r->title;
            // With duplicate titles the first root wins; a plain insert would let the last one
            // replace it.
            if (!by_title.contains(r->title))
                by_title.insert(r->title, r);
        }
        for (const BaseItem* r : roots) {
            if (!r->isVisible())
                continue;
            for (const QString& t :
                 ModuleImports::imported_titles(ModuleImports::statements(r->code), titles))
                if (const BaseItem* to = by_title.value(t); to && to != r && to->isVisible())
                    out.append({between(box_of(r), box_of(to)), Imports});
        }
    }
    if (kinds & Inheritance) {
        QHash<QString, const BaseItem*> classes;
        QList<const BaseItem*> all;
        for (const auto& [order, item] : scene.scene_order())
            if (ItemKinds::is_class_like(item->item_type)) {
                all.append(item);
                if (!classes.contains(item->title))
                    classes.insert(item->title, item);
            }
        for (const BaseItem* c : std::as_const(all)) {
            if (!c->isVisible())
                continue;
            const std::optional<QString> params = ItemCode::parameters(c->code, c->item_type);
            if (!params)
                continue;
            // Only the part after the last dot is looked up, so "shapes.Base" finds the class
            // titled "Base", in whichever module it sits.
            for (const QString& base : InheritanceTable::parent_names_in(*params))
                if (const BaseItem* to = classes.value(base.section(u'.', -1));
                    to && to != c && to->isVisible())
                    out.append({between(box_of(c), box_of(to)), Inheritance});
        }
    }
    return out;
}

void RelationLines::show_in(DesignScene& scene, int kinds) {
    RelationLines* item = lines_item(scene);
    if (!kinds) {
        if (item) {
            // The item leaves the scene before it is deleted. Its destructor takes the timer
            // along, so lines_item finds nothing afterwards and shown_in returns 0.
            scene.removeItem(item);
            delete item;
        }
        return;
    }
    if (!item) {
        item = new RelationLines(kinds);
        scene.addItem(item);
        // items move, fold and change their code: the lines follow twice a second
        auto* timer = new QTimer(&scene);
        timer->setObjectName(TIMER);
        timer->setProperty("lines", QVariant::fromValue<void*>(item));
        QObject::connect(timer, &QTimer::timeout, timer, [item] { item->refresh(); });
        timer->start(500);
        item->timer_ = timer;
    }
    item->kinds_ = kinds;
    item->refresh();
}

int RelationLines::shown_in(const DesignScene& scene) {
    const RelationLines* item = lines_item(scene);
    return item ? item->kinds_ : 0;
}

void RelationLines::refresh() {
    // The cast below relies on show_in being the one place that creates the item, and it adds it
    // to a DesignScene.
    if (!scene())
        return;
    QList<Line> lines = lines_of(*static_cast<DesignScene*>(scene()), kinds_);
    if (lines == lines_)
        return;
    QRectF bounds;
    // A line may run left or up, which gives a negative width or height; normalizing makes the
    // union cover it.
    for (const Line& l : std::as_const(lines))
        bounds |= QRectF(l.line.p1(), l.line.p2()).normalized();
    // Must come before bounds_ changes, because the scene still needs the old rectangle.
    prepareGeometryChange();
    lines_ = std::move(lines);
    // The margin covers the arrowhead, whose corners lie 10 units from the tip, and half the pen's
    // width.
    bounds_ = bounds.adjusted(-12, -12, 12, 12);
    update();
}

void RelationLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QPen inheritance(QColor(156, 39, 176, 200), 2, Qt::DashLine);
    const QPen imports(QColor(70, 110, 160, 200), 2);
    for (const Line& l : std::as_const(lines_)) {
        painter->setPen(l.kind == Inheritance ? inheritance : imports);
        painter->drawLine(l.line);
        // an arrowhead at the end: towards the base class, or the imported module
        const qreal angle = std::atan2(-l.line.dy(), l.line.dx());
        const QPointF tip = l.line.p2();
        // The y parts are negated because scene y grows downwards. For a line pointing right the
        // angle is 0, which puts a about 9 left of and 4.3 above the tip, and b as far below it.
        const QPointF a = tip - QPointF(std::cos(angle - 0.45) * 10, -std::sin(angle - 0.45) * 10);
        const QPointF b = tip - QPointF(std::cos(angle + 0.45) * 10, -std::sin(angle + 0.45) * 10);
        painter->setPen(Qt::NoPen);
        painter->setBrush(l.kind == Inheritance ? inheritance.color() : imports.color());
        painter->drawPolygon(QPolygonF({tip, a, b}));
    }
}
