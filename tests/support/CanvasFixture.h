/*
 * Builds a small, shown canvas for view tests and offers helpers that send mouse and wheel input
 * to it. Items are created from the top down, because a child takes its module id from its parent,
 * and scene positions are mapped to viewport pixels for the clicks.
 */
#pragma once

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

// Two modules side by side; module one holds class A (methods a1, a2) and class B, module
// two holds class C with method c1 and an Enum E.
struct ViewFixture {
    // Declared before view, whose callback appends to it, so it exists before view is built and
    // outlives it.
    QStringList status;
    CanvasView view{[this](const QString& s) { status << s; }};
    DesignScene* scene = view.design_scene();
    BaseItem *m1, *m2, *a, *a1, *a2, *b, *c, *c1, *e;

    ViewFixture() {
        view.resize(1200, 800);
        view.show();
        // Stores the outcome in exposed instead of failing, so a test can decide what to do
        // without a visible window.
        QVERIFY_EXPOSED();
        m1 = root("one", QPointF(-500, -300));
        a = child(m1, "Class", "A");
        a1 = child(a, "Method", "a1");
        a2 = child(a, "Method", "a2");
        b = child(m1, "Class", "B");
        m2 = root("two", QPointF(100, -300));
        c = child(m2, "Class", "C");
        c1 = child(c, "Method", "c1");
        e = child(m2, "Enum", "E");
        view.centerOn(0, 0);
        // Drops messages caused by the setup, so a test sees just its own.
        status.clear();
    }
    void QVERIFY_EXPOSED() { exposed = QTest::qWaitForWindowExposed(&view); }
    bool exposed = false;
    BaseItem* root(const QString& title, QPointF at) {
        auto* item = new BaseItem("Module", nullptr, title);
        item->set_item_id(scene->new_unique_id());
        // A module is its own module, so this must follow set_item_id.
        item->module_id = item->item_id();
        item->path = "/";
        item->setPos(at);
        scene->addItem(item);
        return item;
    }
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene->new_unique_id());
        item->module_id = parent->module_id;
        parent->add_child(item);
        // Runs after add_child, when the parent link is in place.
        item->update_path_recursive();
        return item;
    }
    QPoint at(const QPointF& scene_point) const { return view.mapFromScene(scene_point); }
    QPoint centre_of(BaseItem* item) const { return at(item->scenePos() + QPointF(100, 21)); }
    QPoint port(NodeItem* node) const { return at(node->scene_center()); }
    void click(const QPoint& p, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, p);
    }
    void wheel(int dy) {
        const QPoint p = view.viewport()->rect().center();
        // dy is an angle delta in eighths of a degree; 120 is one notch on a common mouse.
        QWheelEvent ev(p, view.viewport()->mapToGlobal(p), QPoint(), QPoint(0, dy), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &ev);
    }
};
