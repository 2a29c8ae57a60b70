#pragma once

#include <QGraphicsItem>
#include <QLineF>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class BaseItem;
class DesignScene;

// Optional lines under the items: from a class to its base class in the design
// (inheritance) and from a module to the modules it imports. One item for all lines, so
// a design of any size adds one item to the scene.
class RelationLines : public QGraphicsItem {
public:
    enum { Type = UserType + 20 };
    enum Kind : quint8 { Inheritance = 1, Imports = 2 };
    struct Line {
        QLineF line;
        Kind kind;
        bool operator==(const Line& other) const = default;
    };

    // The lines of `scene` (visible items only): the ends sit on the boxes' edges.
    static QList<Line> lines_of(const DesignScene& scene, int kinds);

    // The scene's relation lines item, made on first need (`kinds` 0 removes it).
    static void show_in(DesignScene& scene, int kinds);
    static int shown_in(const DesignScene& scene);

    ~RelationLines() override;
    int type() const override { return Type; }
    QRectF boundingRect() const override { return bounds_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Reads the lines again; repaints when they changed.
    void refresh();

private:
    explicit RelationLines(int kinds);
    int kinds_;
    QPointer<QTimer> timer_; // goes with the item, however the item goes
    QList<Line> lines_;
    QRectF bounds_;
};
