#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "app/DesignHistory.h"
#include "app/MainWindow.h"
#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"

#include <QDir>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>

using nlohmann::ordered_json;

namespace {
ordered_json record(const QString& id, const char* kind, const QString& title, const QString& parent,
                    double x, double y) {
    ordered_json r = ordered_json::object();
    r["item_id"] = id.toStdString();
    r["item_type"] = kind;
    r["title"] = title.toStdString();
    r["parent_id"] = parent.isEmpty() ? ordered_json() : ordered_json(parent.toStdString());
    r["x"] = x;
    r["y"] = y;
    return r;
}

// Modules in view of a window's first frame and far out of it: a base class in view whose
// heirs are far away, folds and locks, a connection from the view, one between two far
// trees that crosses the view, and two between far trees that do not. The modules come
// first in the file and their items after all of them, so building tree by tree and in
// file order differ.
QByteArray design() {
    ordered_json items = ordered_json::array();
    int n = 0;
    const auto id = [](int k) { return QString("a%1").arg(k, 5, 10, QChar('0')); };
    struct Module {
        const char* title;
        double x, y;
    };
    // 7 items each: module, base, three methods, heir, a property of the heir
    const Module modules[] = {{"near", 0, 0},          {"east", 30000, 0},
                              {"west", -30000, 0},     {"far_north", 40000, -40000},
                              {"far_a", 20000, 30000}, {"far_b", 25000, 30000},
                              {"far_c", -20000, 30000}};
    std::vector<ordered_json> children;
    for (const Module& m : modules) {
        const QString module = id(++n);
        items.push_back(record(module, "Module", m.title, "", m.x, m.y));
        const QString base = id(++n);
        ordered_json c = record(base, "Class", QString("%1_Base").arg(m.title), module, 25, 47);
        c["code"] = QString("class %1_Base:\n    pass\n").arg(m.title).toStdString();
        children.push_back(c);
        for (int k = 0; k < 3; ++k) {
            ordered_json f = record(id(++n), "Method", QString("%1_m%2").arg(m.title).arg(k), base, 25, 47);
            f["code"] = QString("def %1_m%2(self):\n    pass\n").arg(m.title).arg(k).toStdString();
            children.push_back(f);
        }
        const QString heir_id = id(++n);
        ordered_json heir = record(heir_id, "Class", QString("%1_Heir").arg(m.title), module, 25, 100);
        heir["code"] = QString("class %1_Heir(near_Base):\n    pass\n").arg(m.title).toStdString();
        if (QString(m.title) == "far_a")
            heir["is_folded"] = true;
        if (QString(m.title) == "far_b")
            heir["item_lock"] = true;
        children.push_back(heir);
        children.push_back(record(id(++n), "Property", QString("%1_p").arg(m.title), heir_id, 25, 47));
    }
    for (ordered_json& c : children)
        items.push_back(std::move(c));
    const auto link = [](const char* cid, const QString& from, const QString& to) {
        ordered_json c = ordered_json::object();
        c["connection_id"] = cid;
        c["from"] = from.toStdString();
        c["to"] = to.toStdString();
        return c;
    };
    ordered_json links = ordered_json::array();
    links.push_back(link("c1", id(2), id(13)));  // near -> east
    links.push_back(link("c2", id(23), id(30))); // far_north -> far_a
    links.push_back(link("c3", id(16), id(9)));  // west -> east, across the view
    links.push_back(link("c4", id(30), id(37))); // far_a -> far_b
    ordered_json doc = ordered_json::object();
    doc["items"] = items;
    doc["connections_list"] = links;
    doc["note"] = "kept";
    return QByteArray::fromStdString(doc.dump(4));
}

// A main window with its boxes answered, in a folder of its own.
struct Window {
    QTemporaryDir dir;
    QString old_current = QDir::currentPath();
    ScriptedDialogs boxes;
    MainWindow w;
    explicit Window(bool shown) {
        QDir::setCurrent(dir.path());
        if (shown) {
            w.resize(1200, 800);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
        }
    }
    ~Window() {
        boxes.clear();
        if (w.sub_window)
            w.sub_window->removeEventFilter(&w);
        QDir::setCurrent(old_current);
    }
    QString open(const QByteArray& bytes) {
        const QString path = dir.filePath("design.oop");
        write_plain(path, bytes);
        return w.load_data(path) ? path : QString();
    }
    // The scene as it stands, without asking the window for it (which completes an open).
    DesignScene* bare_scene() const { return w.canvas->design_scene(); }
};

QString id_of(const QGraphicsItem* element) {
    if (element->type() == BaseItem::Type)
        return static_cast<const BaseItem*>(element)->item_id();
    if (element->type() == ConnectionItem::Type)
        return "link " + static_cast<const ConnectionItem*>(element)->connection_id;
    return {};
}

// Everything of the design a user or a save can tell apart, in the scene's orders.
QStringList picture(const DesignScene& scene) {
    QStringList out;
    const quint64 first = scene.scene_order().empty() ? 0 : scene.scene_order().begin()->first;
    for (const auto& [place, item] : scene.scene_order()) {
        QStringList kids;
        for (const BaseItem* c : item->children)
            kids << c->item_id();
        out << QString("%1 @%2 %3 parent=%4 kids=%5 pos=%6,%7 folded=%8 lock=%9 shown=%10 mod=%11 icon=%12")
                   .arg(item->item_id())
                   .arg(place - first)
                   .arg(item->title, item->parent_base_item() ? item->parent_base_item()->item_id() : "-",
                        kids.join(','))
                   .arg(item->scenePos().x())
                   .arg(item->scenePos().y())
                   .arg(item->is_folded)
                   .arg(item->item_lock)
                   .arg(item->isVisible())
                   .arg(item->item_modifire, item->third_icon_file());
    }
    for (const auto& [place, c] : scene.connection_order())
        out << QString("link %1 @%2 %3")
                   .arg(c->connection_id)
                   .arg(place - first)
                   .arg(c->path().boundingRect().topLeft().x());
    // top-level elements from the bottom up, as they stack
    QStringList stack;
    for (const QGraphicsItem* element : scene.items(Qt::AscendingOrder))
        if (!element->parentItem() && !id_of(element).isEmpty())
            stack << id_of(element);
    out << "stack " + stack.join(' ');
    QStringList relations;
    for (auto it = scene.inheritance_relations.constBegin(); it != scene.inheritance_relations.constEnd();
         ++it)
        relations << it.key() + ":" + QString::number(it.value().size());
    relations.sort();
    out << "relations " + relations.join(' ');
    return out;
}
} // namespace

class TestStagedOpen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void firstFrameComesBeforeTheRestAndTheOpenEndsAsInOneGo();
    void actingAtOnceSeesTheWholeDesign_data();
    void actingAtOnceSeesTheWholeDesign();
};

// A shown window builds what its first frame shows, draws it, then the rest: afterwards
// the design is the one a hidden window builds in one go, to the stacking and the
// inheritance marks, and nothing of the open can be undone.
void TestStagedOpen::firstFrameComesBeforeTheRestAndTheOpenEndsAsInOneGo() {
    Window one_go(false);
    QVERIFY(!one_go.open(design()).isEmpty());
    const QStringList expected = picture(*one_go.w.scene());

    Window staged(true);
    QVERIFY(!staged.open(design()).isEmpty());
    const qsizetype total = one_go.w.scene()->scene_order().size();
    const qsizetype first = staged.bare_scene()->scene_order().size();
    QVERIFY2(first > 0 && first < total / 2,
             qPrintable(QString("%1 of %2 built first").arg(first).arg(total)));
    QVERIFY(staged.bare_scene()->item_by_id("a00001"));  // "near" and what joins it
    QVERIFY(!staged.bare_scene()->item_by_id("a00029")); // "far_a" is out of view
    // who waits for the whole open hears of it once, when every item is there
    QList<qsizetype> built_when_told;
    staged.w.when_open_built([&] { built_when_told << staged.bare_scene()->scene_order().size(); });
    QVERIFY(built_when_told.isEmpty());
    // the event loop draws the first frame, then the rest follows on its own
    QTRY_COMPARE(staged.bare_scene()->scene_order().size(), total);
    QTRY_COMPARE(built_when_told, QList<qsizetype>{total});
    QCOMPARE(picture(*staged.bare_scene()), expected);
    QCOMPARE(staged.w.history()->stack()->count(), 0);
    QVERIFY(!staged.w.isWindowModified());
    QVERIFY(staged.boxes.boxes.isEmpty());
    staged.w.when_open_built([&] { built_when_told << -1; }); // nothing left: at once
    QCOMPARE(built_when_told, (QList<qsizetype>{total, -1}));
}

void TestStagedOpen::actingAtOnceSeesTheWholeDesign_data() {
    using Act = std::function<QString(Window&)>;
    QTest::addColumn<Act>("act");
    QTest::newRow("save") << Act([](Window& t) {
        return t.w.save_data() ? QString::fromUtf8(read_bytes(t.dir.filePath("design.oop")))
                               : QString("failed");
    });
    QTest::newRow("search") << Act(
        [](Window& t) { return QString::number(t.w.scene()->filter_items_by_title("far_b_m")); });
    QTest::newRow("close asks nothing") << Act([](Window& t) {
        const bool closed = t.w.close_project();
        return QString("%1 %2").arg(closed).arg(t.boxes.boxes.size());
    });
    QTest::newRow("undo of a change at once") << Act([](Window& t) {
        BaseItem* far = t.w.scene()->item_by_id("a00035");
        far->title = "renamed";
        t.w.history()->checkpoint();
        t.w.history()->undo();
        return QString("%1 %2").arg(far->title).arg(t.w.history()->stack()->count());
    });
    // events before the rest was built: what handles them finds the whole design
    const auto probe = [](Window& t, const std::function<void()>& send) {
        qsizetype seen = -1;
        struct Probe : QObject {
            std::function<void()> look;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)
                    look();
                return false;
            }
        } filter;
        filter.look = [&] { seen = t.bare_scene()->scene_order().size(); };
        t.w.canvas->viewport()->installEventFilter(&filter);
        QTimer::singleShot(0, &t.w, [&] { seen = t.bare_scene()->scene_order().size(); });
        send();
        if (!QTest::qWaitFor([&] { return seen >= 0; }))
            return QString("nothing seen");
        return QString::number(seen);
    };
    QTest::newRow("key") << Act([probe](Window& t) {
        return probe(t, [&t] { QTest::keyClick(t.w.canvas->viewport(), Qt::Key_Right); });
    });
    QTest::newRow("click") << Act([probe](Window& t) {
        return probe(t,
                     [&t] { QTest::mouseClick(t.w.canvas->viewport(), Qt::LeftButton, {}, QPoint(5, 5)); });
    });
    QTest::newRow("call queued to the window") << Act([probe](Window& t) { return probe(t, [] {}); });
}

// Whatever comes first after an open (a command, a key, a click, a queued call) meets
// the design whole, and gives what it gives after an open in one go.
void TestStagedOpen::actingAtOnceSeesTheWholeDesign() {
    QFETCH(std::function<QString(Window&)>, act);
    Window one_go(false);
    QVERIFY(!one_go.open(design()).isEmpty());
    const qsizetype total = one_go.bare_scene()->scene_order().size();
    const QString expected = act(one_go);

    Window staged(true);
    QVERIFY(!staged.open(design()).isEmpty());
    QVERIFY(staged.bare_scene()->scene_order().size() < total);
    QCOMPARE(act(staged), expected);
}

QTEST_MAIN(TestStagedOpen)
#include "tst_staged_open.moc"
