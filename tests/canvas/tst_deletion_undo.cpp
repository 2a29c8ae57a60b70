/*
 * Qt Test cases for deleting canvas items and bringing them back. A deletion asks for
 * confirmation, removes the selected subtrees with their connections and sends a JSON record over
 * the bus; the helper struct collects these records, and a test hands one back to the scene to
 * undo that deletion. Dialog answers are planned in advance and status messages are collected, so
 * the tests run without a user. Deleted items come back as new objects under their old ids, so
 * tests note ids beforehand and look the items up again afterwards.
 */
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/NodeItem.h"
#include "core/Bus.h"
#include "core/JsonVariant.h"

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// A scene with the deletion records it sends caught from the bus.
struct Design {
    // Members are built in declaration order: the scripted dialogs and the status list exist
    // before the view, whose callback appends to that list. The scene is borrowed from the view.
    ScriptedDialogs boxes;
    QStringList status;
    CanvasView view{[this](const QString& s) { status << s; }};
    DesignScene* scene = view.design_scene();
    QObject listener;
    QList<ordered_json> records;

    Design() {
        // Other traffic on the bus is ignored, as is a payload that does not convert to JSON. The
        // records therefore stand in order of deletion, the oldest first.
        get_bus().listen(&listener, [this](const BusMessage& m) {
            if (m.channel == QLatin1String("DesignScene") && m.command == QLatin1String("undo"))
                if (auto r = variant_json(m.payload))
                    records << *r;
        });
    }
    BaseItem* root(const QString& title, QPointF at = QPointF(0, 0)) {
        auto* item = new BaseItem("Module", nullptr, title);
        item->set_item_id(scene->new_unique_id());
        item->module_id = item->item_id();
        item->setPos(at);
        scene->addItem(item);
        // The path depends on the item's place in the tree, so it is computed after the item has
        // joined the scene. The same holds for children and their parent.
        item->update_path_recursive();
        return item;
    }
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title, const QString& code = QString()) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene->new_unique_id());
        item->module_id = parent->module_id;
        item->code = code;
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
    // Clears first, so the selection is exactly the given items and nothing is left from an
    // earlier step.
    void select(std::initializer_list<BaseItem*> items) {
        scene->clearSelection();
        for (BaseItem* i : items)
            i->setSelected(true);
    }
    // Deletes the selection, answering the question with `answer`.
    void delete_selected(QMessageBox::StandardButton answer = QMessageBox::Yes) {
        // The answer has to be planned before the deletion starts, because the question is asked
        // and answered inside that call.
        boxes.plan_button(answer);
        scene->delete_items_with_undo();
    }
    // Titles in child order, so a comparison checks the order of siblings along with their
    // presence.
    QStringList titles(const BaseItem* parent) const {
        QStringList out;
        for (const BaseItem* c : parent->children)
            out << c->title;
        return out;
    }
};
} // namespace

class TestDeletionUndo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void undoRestoresAClassWithItsMethodsAndTheirState();
    void confirmDeleteNamesTheCountAndThreeTitles_data();
    void confirmDeleteNamesTheCountAndThreeTitles();
    void refusedOrCancelledDeletionKeepsEverything();
    void deletedConnectionsComeBackWithTheirItems();
    void itemSelectedWithItsAncestorIsRecordedOnce();
    void undoInReverseOrderReattachesToTheRestoredParent();
    void itemWhoseParentIsGoneComesBackAsARoot();
};

// Gives each item a different piece of state, such as a flag, a modifier, a lock, an icon or the
// fold, and checks that all of it survives the trip through the JSON record.
void TestDeletionUndo::undoRestoresAClassWithItsMethodsAndTheirState() {
    Design d;
    BaseItem* m = d.root("m", QPointF(-100, -50));
    BaseItem* k = d.child(m, "Class", "K", "class K:\n    pass\n");
    k->docstring = "A K.";
    k->g_flag = true;
    BaseItem* first = d.child(k, "Method", "first", "def first(self):\n    return 1\n");
    first->r_flag = true;
    first->item_modifire = "private";
    first->set_third_icon("private");
    BaseItem* second = d.child(k, "Method", "second", "def second(self):\n    return 2\n");
    // The lock is on a child of the deleted class. Only K is selected, and a locked item below it
    // does not stop the deletion.
    second->toggle_lock(true);
    // A sibling after K, so that K's recorded index means something and the module is not left
    // empty.
    d.child(m, "Class", "L");
    k->fold();
    // Copied now, because the pointers to K and its methods must not be used once the deletion has
    // run.
    const QString k_id = k->item_id(), first_id = first->item_id(), second_id = second->item_id();
    const QString k_path = k->path, first_path = first->path;

    d.select({k});
    d.delete_selected();
    QCOMPARE(d.boxes.last().title, QString("Confirm Delete"));
    // The count covers the selected item only; the two methods that go with it are not mentioned.
    QCOMPARE(d.boxes.last().text, QString("Delete 1 item(s): K?"));
    QCOMPARE(d.status.last(), QString("Deleted 1 items (Ctrl+Z to undo)"));
    // The whole subtree must leave the id lookup, not just its top item.
    QVERIFY(!d.scene->item_by_id(k_id) && !d.scene->item_by_id(first_id));
    QCOMPARE(d.titles(m), QStringList{"L"});
    QCOMPARE(d.records.size(), 1);
    const ordered_json& record = d.records[0];
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    // ordered_json keeps keys in insertion order, so this fixes their order as well as their
    // names.
    QCOMPARE(keys, (std::vector<std::string>{"type", "items", "desc", "time", "indexes", "connections"}));
    // K was the first child of its module, ahead of L.
    QCOMPARE(record["indexes"].dump(), std::string("[0]"));
    QCOMPARE(record["desc"].get<std::string>(), std::string("Delete 1 items"));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(QString::fromStdString(record["time"])).hasMatch());

    d.scene->undo_delete_items(record);
    // A new object under the old id. The module itself was not deleted, so its pointer is still
    // good for comparison.
    BaseItem* back = d.scene->item_by_id(k_id);
    QVERIFY(back);
    QCOMPARE(back->parent_base_item(), m);
    QCOMPARE(d.titles(back), (QStringList{"first", "second"}));
    QCOMPARE(back->children[0]->item_id(), first_id);
    QCOMPARE(back->children[1]->item_id(), second_id);
    QCOMPARE(back->code, QString("class K:\n    pass\n"));
    QCOMPARE(back->docstring, QString("A K."));
    QCOMPARE(back->children[0]->code, QString("def first(self):\n    return 1\n"));
    QCOMPARE(back->children[1]->code, QString("def second(self):\n    return 2\n"));
    QVERIFY(back->g_flag);
    QVERIFY(back->children[0]->r_flag);
    QCOMPARE(back->children[0]->item_modifire, QString("private"));
    QVERIFY(!back->children[0]->third_icon_file().isEmpty());
    QVERIFY(back->children[1]->item_lock);
    QCOMPARE(back->children[1]->second_icon_file().isEmpty(), false);
    QVERIFY(back->is_folded);
    // Restoring the fold has to hide the methods again, not merely set the flag on the class.
    QVERIFY(!back->children[0]->isVisible());
    QCOMPARE(back->path, k_path);
    QCOMPARE(back->children[0]->path, first_path);
    // Restored methods belong to the module again, although the record was made for the class.
    QCOMPARE(back->children[0]->module_id, m->item_id());
}

void TestDeletionUndo::confirmDeleteNamesTheCountAndThreeTitles_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("five") << 5;
}

// Answers No, so the question's wording can be checked for several counts without deleting
// anything. Five items give three titles followed by "and 2 more".
void TestDeletionUndo::confirmDeleteNamesTheCountAndThreeTitles() {
    QFETCH(int, count);
    Design d;
    BaseItem* m = d.root("m");
    d.scene->clearSelection();
    QSet<QString> all;
    for (int i = 0; i < count; ++i) {
        BaseItem* f = d.child(m, "Function", QString("f%1").arg(i));
        f->setSelected(true);
        all.insert(f->title);
    }
    d.delete_selected(QMessageBox::No);
    QCOMPARE(d.status.last(), QString("Delete cancelled"));
    // The titles are matched lazily, so a closing "and 2 more" falls into its own group and is not
    // taken for part of the last title.
    const QRegularExpression form("^Delete (\\d+) item\\(s\\): (.*?)( and (\\d+) more)?\\?$");
    const auto match = form.match(d.boxes.last().text);
    QVERIFY2(match.hasMatch(), qPrintable(d.boxes.last().text));
    QCOMPARE(match.captured(1).toInt(), count);
    const QStringList named = match.captured(2).split(", ");
    QCOMPARE(named.size(), std::min(count, 3));
    // The scene's selection has no promised order, so the test accepts any three of the titles,
    // provided they are distinct.
    for (const QString& t : named)
        QVERIFY(all.contains(t));
    QCOMPARE(QSet<QString>(named.begin(), named.end()).size(), named.size());
    // Up to three items the optional group does not take part, and its capture is an empty string.
    QCOMPARE(match.captured(4), count > 3 ? QString::number(count - 3) : QString());
    // A cancelled deletion sends no record, so there is nothing to undo.
    QVERIFY(d.records.isEmpty());
    QCOMPARE(m->children.size(), count);
}

// Both refusals come before the question is asked, so no answer is planned and the list of boxes
// stays empty.
void TestDeletionUndo::refusedOrCancelledDeletionKeepsEverything() {
    Design d;
    BaseItem* m = d.root("m");
    BaseItem* free = d.child(m, "Function", "free");
    BaseItem* held = d.child(m, "Function", "held");
    held->toggle_suppress(true);
    d.scene->clearSelection();
    d.scene->delete_items_with_undo();
    QCOMPARE(d.status.last(), QString("Select an item first"));
    // One suppressed item blocks the whole selection: the other one, which could be deleted alone,
    // stays too.
    d.select({free, held});
    d.scene->delete_items_with_undo();
    QCOMPARE(d.status.last(), QString("Cannot delete: held is locked/suppressed"));
    QVERIFY(d.boxes.boxes.isEmpty());
    QCOMPARE(m->children.size(), 2);
    QVERIFY(d.records.isEmpty());
}

// Only one end of the connection lies in the deleted tree. The record has to carry the line as
// well, and the undo has to join it to the surviving item.
void TestDeletionUndo::deletedConnectionsComeBackWithTheirItems() {
    Design d;
    BaseItem* m1 = d.root("one", QPointF(-300, 0));
    BaseItem* k = d.child(m1, "Class", "K");
    BaseItem* m2 = d.root("two", QPointF(300, 0));
    BaseItem* j = d.child(m2, "Class", "J");
    auto* link = new ConnectionItem(k->right_node(), j->left_node());
    d.scene->addItem(link);
    link->update_position();
    QCOMPARE(d.scene->connections().size(), 1);
    // Ids identify the restored module and class, as both original objects are gone after the
    // deletion.
    const QString m1_id = m1->item_id(), k_id = k->item_id();

    d.select({m1});
    d.delete_selected();
    QVERIFY(d.scene->connections().isEmpty());
    QVERIFY(!d.scene->item_by_id(k_id));
    // the far end forgot it too: moving J must not touch a deleted line
    j->get_root()->setPos(320, 10);
    QCOMPARE(d.records.size(), 1);
    d.scene->undo_delete_items(d.records[0]);
    QVERIFY(d.scene->item_by_id(m1_id));
    QCOMPARE(d.scene->item_by_id(k_id)->parent_base_item(), d.scene->item_by_id(m1_id));
    QCOMPARE(d.scene->connections().size(), 1);
    // Refreshes the saved form, to check that the restored connection would also be written, with
    // K as its start.
    d.scene->sync_dict_from_scene();
    QCOMPARE(d.scene->project_dict["connections_list"].size(), size_t(1));
    QCOMPARE(d.scene->project_dict["connections_list"][0]["from"].get<std::string>(), k_id.toStdString());
    // Two modules and two classes.
    QCOMPARE(d.scene->project_dict["items"].size(), size_t(4));
}

void TestDeletionUndo::itemSelectedWithItsAncestorIsRecordedOnce() {
    Design d;
    BaseItem* m = d.root("m");
    BaseItem* k = d.child(m, "Class", "K");
    BaseItem* meth = d.child(k, "Method", "meth");
    BaseItem* other = d.child(m, "Function", "other");
    // The method lies inside K, so recording both would store it twice. Three items are selected,
    // but two are counted and recorded.
    d.select({meth, k, other});
    d.delete_selected();
    QCOMPARE(d.boxes.last().text.startsWith("Delete 2 item(s): "), true);
    QCOMPARE(d.records.size(), 1);
    QCOMPARE(d.records[0]["items"].size(), size_t(2));
    d.scene->undo_delete_items(d.records[0]);
    // Module, class, method and function. A method restored both on its own and within K would
    // make five.
    QCOMPARE(d.scene->code_items().size(), 4);
    QSet<QString> ids;
    for (BaseItem* i : d.scene->code_items())
        ids.insert(i->item_id());
    QCOMPARE(ids.size(), 4);
}

// The method is deleted before its class, so the first record names a parent that the second
// deletion removes. The later record is undone first, which puts K back under its old id before
// the method looks for it.
void TestDeletionUndo::undoInReverseOrderReattachesToTheRestoredParent() {
    Design d;
    BaseItem* m = d.root("m");
    BaseItem* k = d.child(m, "Class", "K");
    BaseItem* meth = d.child(k, "Method", "meth");
    d.child(k, "Method", "kept");
    const QString k_id = k->item_id(), meth_id = meth->item_id();
    d.select({meth});
    d.delete_selected();
    d.select({k});
    d.delete_selected();
    QCOMPARE(d.records.size(), 2);
    d.scene->undo_delete_items(d.records[1]);
    d.scene->undo_delete_items(d.records[0]);
    BaseItem* back_k = d.scene->item_by_id(k_id);
    QVERIFY(back_k);
    QCOMPARE(d.scene->item_by_id(meth_id)->parent_base_item(), back_k);
    // each comes back at its former place among its siblings
    QCOMPARE(d.titles(back_k), (QStringList{"meth", "kept"}));
    QCOMPARE(d.titles(m), QStringList{"K"});
}

void TestDeletionUndo::itemWhoseParentIsGoneComesBackAsARoot() {
    Design d;
    BaseItem* m = d.root("m", QPointF(40, 80));
    BaseItem* k = d.child(m, "Class", "K");
    BaseItem* meth = d.child(k, "Method", "meth");
    const QString meth_id = meth->item_id();
    // This position is relative to the class. As a root the item keeps the same numbers, now read
    // as scene coordinates.
    const QPointF recorded = meth->pos();
    d.select({meth});
    d.delete_selected();
    d.select({k});
    d.delete_selected();
    // the class is never brought back: the method stands alone where it was recorded
    d.scene->undo_delete_items(d.records[0]);
    BaseItem* back = d.scene->item_by_id(meth_id);
    QVERIFY(back);
    // The module still exists but is not used as a substitute parent.
    QVERIFY(!back->parent_base_item());
    QCOMPARE(back->pos(), recorded);
    // As a root the method becomes its own module, and its path is that of a root.
    QCOMPARE(back->module_id, meth_id);
    QCOMPARE(back->path, QString("/"));
}

QTEST_MAIN(TestDeletionUndo)
#include "tst_deletion_undo.moc"
