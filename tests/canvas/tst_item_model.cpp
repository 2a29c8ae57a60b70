/*
 * Builds small item trees in a scene and checks the data kept on them: paths and ids, the JSON
 * record and its restoring, the order of a sync, edits arriving over the bus and the removal of a
 * subtree. Trees are grown from the root down through make, since an item takes its module_id and
 * path from its ancestors. The restore tests instead fill a free item that belongs to no scene.
 * The edit tests only send a message, so the scene has to exist before the send.
 */
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "core/Bus.h"

#include <QRegularExpression>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// Makes an item that is ready for use. The order matters: the id is set first and the path is
// worked out last, because a path is made of the ids of the item and its ancestors. The parent
// must itself come from make, or there is no module_id to copy.
BaseItem* make(DesignScene& scene, const QString& kind, BaseItem* parent, const QString& title = "Untitle") {
    auto* item = new BaseItem(kind, parent, title);
    item->set_item_id(scene.new_unique_id());
    if (parent) {
        parent->add_child(item);
        item->module_id = parent->module_id;
    } else {
        scene.addItem(item);
        // A root is its own module; its id is then copied down level by level, so an item at any
        // depth carries the id of its root.
        item->module_id = item->item_id();
    }
    item->update_path_recursive();
    return item;
}
} // namespace

class TestItemModel : public QObject {
    Q_OBJECT
private slots:
    void pathsAndModuleIdsFollowTheTree();
    void recordHasTwentyFiveKeysInOrder();
    void treeRecordHasChildrenOnlyWhenThereAreChildren();
    void identifiersStayDistinctWithinOneScene();
    void timeStampHasTheFixedForm();
    void parentsHierarchyRunsFromItemToRoot();
    void syncSortsByPathLengthThenYStably();
    void restoreTakesDefaultsForWrongTypes();
    void restoreRoundTripsARecord();
    void inspectorEditAppliesFieldsAndKeepsUnnamedFlags();
    void inspectorEditIsRefusedForLockedItem();
    void removeChildDetachesSubtree();
};

void TestItemModel::pathsAndModuleIdsFollowTheTree() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr, "shapes");
    BaseItem* cls = make(scene, "Class", module);
    BaseItem* method = make(scene, "Method", cls);
    // The root adds no id of its own to a path, so paths below it start with the id of the first
    // child level.
    QCOMPARE(module->path, QString("/"));
    QCOMPARE(module->module_id, module->item_id());
    QCOMPARE(cls->path, "/" + cls->item_id());
    QCOMPARE(method->path, "/" + cls->item_id() + "/" + method->item_id());
    // Two slashes and two ids of six characters: 1 + 6 + 1 + 6 = 14.
    QCOMPARE(method->path.size(), 14);
    QCOMPARE(method->get_root(), module);
    QCOMPARE(module->get_all_descendants(), (QList<BaseItem*>{cls, method}));
    // A child is placed by its parent's layout, so only the module can be dragged.
    QVERIFY(!cls->flags().testFlag(QGraphicsItem::ItemIsMovable));
    QVERIFY(module->flags().testFlag(QGraphicsItem::ItemIsMovable));
}

void TestItemModel::recordHasTwentyFiveKeysInOrder() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr);
    BaseItem* cls = make(scene, "Class", module);
    const ordered_json r = cls->get_item_data();
    QStringList keys;
    // ordered_json iterates in the order of insertion, so this reads the keys as they were
    // written. The plain json type would sort them by name and hide a change of order.
    for (auto it = r.begin(); it != r.end(); ++it)
        keys << QString::fromStdString(it.key());
    // An exact list comparison: a key that is missing, added, moved or spelled differently fails
    // the test.
    QCOMPARE(keys, (QStringList{"item_id", "created_at", "author", "item_lock", "item_type", "title", "revision",
                                "item_tag", "docstring", "code", "todo_list", "parent_id", "path", "item_suppress",
                                "item_modifire", "line", "module_id", "g_flag", "r_flag", "is_folded", "x", "y",
                                "color", "comment", "icon_text"}));
    QCOMPARE(QString::fromStdString(r["parent_id"].get<std::string>()), module->item_id());
    // A root has a null parent_id in its record, not an empty string or a missing key.
    QVERIFY(module->get_item_data()["parent_id"].is_null());
    // Coordinates have to be stored as floating point even when the value is whole, as 25 is here.
    QVERIFY(r["x"].is_number_float());
    QCOMPARE(r["x"].get<double>(), 25.0);
    QCOMPARE(r["y"].get<double>(), 47.0);
    QCOMPARE(QString::fromStdString(r["color"].get<std::string>()), QString("#6495ed"));
    QCOMPARE(QString::fromStdString(r["author"].get<std::string>()), QString("Unknown"));
    QCOMPARE(QString::fromStdString(r["revision"].get<std::string>()), QString("1.0"));
}

void TestItemModel::treeRecordHasChildrenOnlyWhenThereAreChildren() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr);
    BaseItem* cls = make(scene, "Class", module);
    make(scene, "Method", cls);
    make(scene, "Method", cls);
    const ordered_json tree = module->get_tree_data();
    QCOMPARE(tree["children"].size(), size_t(1));
    QCOMPARE(tree["children"][0]["children"].size(), size_t(2));
    // A leaf has no children key at all, so a reader must test for the key before using it.
    QVERIFY(!tree["children"][0]["children"][0].contains("children"));
}

void TestItemModel::identifiersStayDistinctWithinOneScene() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr);
    QSet<QString> ids{module->item_id()};
    const QRegularExpression form("^[0-9a-f]{6}$");
    // The ids seen so far are kept in a set, so each new one is compared with all earlier ones and
    // with the module's.
    for (int i = 0; i < 300; ++i) {
        BaseItem* f = make(scene, "Function", module);
        QVERIFY(form.match(f->item_id()).hasMatch());
        QVERIFY2(!ids.contains(f->item_id()), qPrintable(f->item_id()));
        ids.insert(f->item_id());
    }
    // The static call knows no scene to compare with, so only the form of its result is checked.
    QVERIFY(form.match(DesignScene::generate_unique_id()).hasMatch());
}

void TestItemModel::timeStampHasTheFixedForm() {
    // The names are spelled out in English, so a stamp written in another language fails. The bars
    // are escaped because a bare one would mean "or" in the pattern.
    const QRegularExpression form("^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday) \\| \\d{2} "
                                  "(January|February|March|April|May|June|July|August|September|October|November|"
                                  "December) \\d{4} \\| \\d{2}:\\d{2}:\\d{2}$");
    QVERIFY2(form.match(DesignScene::generate_time_stamp()).hasMatch(), qPrintable(DesignScene::generate_time_stamp()));
}

void TestItemModel::parentsHierarchyRunsFromItemToRoot() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr, "mod");
    BaseItem* cls = make(scene, "Class", module, "Shape");
    BaseItem* method = make(scene, "Method", cls, "area");
    // The chain holds titles, not ids, and starts with the item that was asked for.
    QCOMPARE(scene.get_parents_hierarchy(method->item_id()), (QStringList{"area", "Shape", "mod"}));
    QCOMPARE(scene.get_parents_hierarchy("ffffff"), QStringList());
}

void TestItemModel::syncSortsByPathLengthThenYStably() {
    DesignScene scene;
    // The modules are made out of order on purpose: y is 300, then 0, then 300 again.
    BaseItem* second = make(scene, "Module", nullptr, "second");
    second->setPos(0, 300);
    BaseItem* first = make(scene, "Module", nullptr, "first");
    first->setPos(0, 0);
    BaseItem* tie = make(scene, "Module", nullptr, "tie");
    tie->setPos(500, 300);
    BaseItem* cls = make(scene, "Class", second, "C");
    scene.sync_dict_from_scene();
    QStringList titles;
    for (const auto& r : scene.project_dict["items"])
        titles << QString::fromStdString(r["title"].get<std::string>());
    // The three roots have path "/" of length 1 and are sorted by y; second and tie share 300 and
    // keep the order in which they were made. C has a path of length 7, so it comes last although
    // its y is smaller than 300.
    QCOMPARE(titles, (QStringList{"first", "second", "tie", "C"}));
    QVERIFY(scene.project_dict["connections_list"].is_array());
    Q_UNUSED(cls);
}

void TestItemModel::restoreTakesDefaultsForWrongTypes() {
    DesignScene scene;
    // Most values here have the wrong JSON type. item_modifire and color are strings as expected,
    // but with content that is not accepted, and they have to fall back as well.
    const ordered_json bad = ordered_json::parse(R"({
        "item_id": 12, "created_at": [], "author": null, "item_lock": "yes", "item_type": "Class",
        "title": {"a": 1}, "revision": 2, "item_tag": false, "docstring": 3, "code": ["x"],
        "todo_list": "none", "parent_id": 5, "path": 1, "item_suppress": 0, "item_modifire": "bogus",
        "line": "7", "module_id": 1, "g_flag": 1, "r_flag": "true", "is_folded": "no", "x": "a", "y": null,
        "color": "not a colour", "comment": 1, "icon_text": 1})");
    BaseItem item("Class", nullptr);
    item.apply_record(bad);
    QCOMPARE(item.item_id(), QString());
    QCOMPARE(item.author, QString("Unknown"));
    QCOMPARE(item.title, QString("Untitle"));
    QCOMPARE(item.revision, QString("1.0"));
    QVERIFY(!item.item_lock);
    QVERIFY(item.todo_list.is_array() && item.todo_list.empty());
    QCOMPARE(item.item_modifire, QString());
    QCOMPARE(item.line, 0);
    QVERIFY(!item.is_folded);
    QCOMPARE(item.pos(), QPointF(0, 0));
    QCOMPARE(item.color, QColor("#6495ED"));
    // An unusable parent_id leaves the optional without a value, which is not the same as an empty
    // string.
    QVERIFY(!item.parent_id.has_value());
}

void TestItemModel::restoreRoundTripsARecord() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr, "m");
    // The values are picked to be easy to lose: a negative coordinate, and a four-byte UTF-8
    // character that QString holds as two units.
    module->setPos(120, -30);
    module->code = QString::fromUtf8("# \xf0\x9f\x98\x80 snake");
    module->todo_list = ordered_json::parse(R"([["write tests", "High", "Open"]])");
    module->g_flag = true;
    module->line = 4;
    const ordered_json record = module->get_item_data();
    // The copy has no scene and no id, so whatever its record shows about identity and path must
    // come from apply_record.
    BaseItem copy("Module", nullptr);
    copy.apply_record(record);
    QVERIFY(copy.get_item_data() == record);
}

void TestItemModel::inspectorEditAppliesFieldsAndKeepsUnnamedFlags() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr, "m");
    BaseItem* fn = make(scene, "Function", module, "f");
    // Set before the edit and not named in it, so it has to survive.
    fn->g_flag = true;
    // The payload is the item id followed by a map of the fields to change. The results are read
    // on the next lines, so delivery has to happen within send.
    get_bus().send("InspectorDock", "refresh_item_data",
                   QVariantList{fn->item_id(), QVariantMap{{"author", "Ada"}, {"comment", "check"}, {"r_flag", true},
                                                           {"todo_list", QVariantList{QVariantList{"a", "Low", "Done"}}}}});
    QCOMPARE(fn->author, QString("Ada"));
    QCOMPARE(fn->comment, QString("check"));
    QVERIFY(fn->r_flag);
    QVERIFY(fn->g_flag);
    QCOMPARE(fn->todo_list.size(), size_t(1));
    QCOMPARE(module->author, QString("Unknown")); // addressed to one item only
    get_bus().send("InspectorDock", "refresh_item_data",
                   QVariantList{fn->item_id(), QVariantMap{{"green_flag", false}, {"todo_list", 3}}});
    QVERIFY(!fn->g_flag);
    QVERIFY(fn->todo_list.empty());
}

void TestItemModel::inspectorEditIsRefusedForLockedItem() {
    // Must be in place before the send, because the refusal raises its warning box during that
    // call.
    ScriptedDialogs boxes;
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr, "m");
    module->item_lock = true;
    get_bus().send("InspectorDock", "refresh_item_data", QVariantList{module->item_id(), QVariantMap{{"author", "X"}}});
    QCOMPARE(module->author, QString("Unknown"));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().title, QString("Lock or Suppress"));
    QCOMPARE(boxes.last().text, QString("Item is lock or Suppress"));
}

void TestItemModel::removeChildDetachesSubtree() {
    DesignScene scene;
    BaseItem* module = make(scene, "Module", nullptr, "m");
    BaseItem* a = make(scene, "Class", module, "A");
    make(scene, "Method", a, "x");
    BaseItem* b = make(scene, "Class", module, "B");
    // The first child sits at y 47 and B follows 94 lower, below A, which gives 141.
    QCOMPARE(b->pos(), QPointF(25, 141));
    module->remove_child(a);
    QCOMPARE(a->scene(), nullptr);
    // Of four items two are left, module and B: the method leaves together with its class.
    QCOMPARE(scene.code_items().size(), 2);
    // The layout closes the gap, so B takes the place that A had.
    QCOMPARE(b->pos(), QPointF(25, 47));
    // A removed item no longer belongs to the scene, so the caller has to delete it.
    delete a;
    QCOMPARE(scene.code_items().size(), 2);
}

QTEST_MAIN(TestItemModel)
#include "tst_item_model.moc"
