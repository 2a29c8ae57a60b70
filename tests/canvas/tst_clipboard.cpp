/*
 * Checks copy, cut and paste of item subtrees, within one scene and between two scenes through a
 * shared clipboard file. A copy or cut keeps the tree in the scene's memory and writes it to the
 * file; a successful paste rebuilds it with new ids and uses it up, so each further paste needs a
 * new copy. A paste refused for the target's kind keeps the contents, while a refused copy empties
 * them. Before each test the file path is set and an old file removed, because the path is shared
 * by the scenes in the process.
 */
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/CanvasView.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemClipboard.h"
#include "canvas/ItemKinds.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using nlohmann::ordered_json;

namespace {
// Module "m" holds class A (method a1: locked, flagged, protected; nested class N:
// folded, with method n1) and class B; module "other" holds class C.
struct Design {
    // Declared before view because the view's callback writes to it: members are built in this
    // order and destroyed in reverse, so the list outlives the view.
    QStringList status;
    // The callback holds this object's address, so a Design has to stay where it was built.
    CanvasView view{[this](const QString& s) { status << s; }};
    DesignScene* scene = view.design_scene();
    BaseItem *m, *a, *a1, *n, *n1, *b, *other, *c;

    Design() {
        m = root("m", QPointF(-400, -200));
        a = child(m, "Class", "A");
        a->code = "class A:\n    pass\n";
        a->docstring = "An A.";
        a->item_tag = "tagged";
        a->comment = "a comment";
        a->todo_list = ordered_json::array({ordered_json::array({"write", "High", "Open"})});
        a->g_flag = true;
        a1 = child(a, "Method", "a1");
        a1->code = "def a1(self):\n    return 1\n";
        a1->item_modifire = "protect";
        a1->set_third_icon("protect");
        a1->r_flag = true;
        // The lock is set after the other fields, and n is folded below only once n1 is in place,
        // so each item is complete before its state changes.
        a1->toggle_lock(true);
        n = child(a, "Nested Class", "N");
        n1 = child(n, "Method", "n1");
        n->fold();
        b = child(m, "Class", "B");
        other = root("other", QPointF(300, -200));
        c = child(other, "Class", "C");
        // Building the design may already report messages; clearing them leaves each test with its
        // own.
        status.clear();
    }
    // Makes a module by hand. The id comes first, because the module id is a copy of it and the
    // path is built from ids.
    BaseItem* root(const QString& title, QPointF at) {
        auto* item = new BaseItem("Module", nullptr, title);
        item->set_item_id(scene->new_unique_id());
        item->module_id = item->item_id();
        item->setPos(at);
        scene->addItem(item);
        item->update_path_recursive();
        return item;
    }
    // Adds a child without going through the scene's rules on kinds. The parent needs its module
    // id already, since the child copies it, so trees are built from the top down.
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene->new_unique_id());
        item->module_id = parent->module_id;
        parent->add_child(item);
        item->update_path_recursive();
        return item;
    }
    // Collects the ids in use at the moment of the call, to be compared with those given out
    // later.
    QSet<QString> ids() const {
        QSet<QString> out;
        for (BaseItem* i : scene->code_items())
            out.insert(i->item_id());
        return out;
    }
};

// Top item first, then its descendants. Two equal trees give lists in the same order, so a copy
// can be compared with its source index by index.
QList<BaseItem*> subtree(BaseItem* top) {
    QList<BaseItem*> all = top->get_all_descendants();
    all.prepend(top);
    return all;
}
} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test runs this before each test and each data row, so no test finds a clipboard file left
    // by another.
    void init() {
        QVERIFY(dir.isValid());
        ItemClipboard::set_file_path_for_tests(dir.filePath("clip.json"));
        ItemClipboard::remove_file();
    }
    void cleanupTestCase() { ItemClipboard::set_file_path_for_tests(QString()); }

    void pastedSubtreeKeepsItsContentAndComesFresh();
    void titleClashAddsCopyOnceEachTime();
    void pasteChecksTheTargetKind_data();
    void pasteChecksTheTargetKind();
    void secondCtrlVHasNothingToPaste();
    void anotherSceneReadsTheClipboardFile();
    void cutRemovesTheSubtreeAndItsConnections();
    void cutClosesTheEditorsOfTheSubtree();
    void untrustedClipboardFilesAreRefused_data();
    void untrustedClipboardFilesAreRefused();
    void refusedCopyEmptiesTheClipboard();
    void clipboardFileThroughALinkIsNeitherWrittenNorRead();

private:
    // Holds the clipboard file and is removed together with the test object.
    QTemporaryDir dir;
};

// Sorts the fields into those a paste carries over, such as code, tag, comment and modifier, and
// those it resets, such as lock, flags and folding.
void TestClipboard::pastedSubtreeKeepsItsContentAndComesFresh() {
    ScriptedDialogs boxes;
    Design d;
    // Taken before the copy, so a pasted item that kept its source's id would be found out.
    const QSet<QString> before = d.ids();
    d.scene->item_copy(d.a);
    QCOMPARE(d.status.last(), QString("Item \"A\" copied with all children"));
    BaseItem* top = d.scene->item_paste(d.other);
    QVERIFY(top);
    QCOMPARE(d.status.last(), QString("Item \"A\" pasted under \"other\" with all children"));
    QCOMPARE(top->parent_base_item(), d.other);
    QCOMPARE(d.other->children.last(), top);

    const QList<BaseItem*> source = subtree(d.a), copy = subtree(top);
    QCOMPARE(copy.size(), source.size());
    QSet<QString> fresh;
    for (int i = 0; i < copy.size(); ++i) {
        const BaseItem* s = source[i];
        const BaseItem* p = copy[i];
        QCOMPARE(p->item_type, s->item_type);
        QCOMPARE(p->title, s->title);
        QCOMPARE(p->code, s->code);
        QCOMPARE(p->docstring, s->docstring);
        QCOMPARE(p->item_tag, s->item_tag);
        QCOMPARE(p->comment, s->comment);
        // Comparing the dumped text also covers the order and the types of the entries.
        QCOMPARE(p->todo_list.dump(), s->todo_list.dump());
        QCOMPARE(p->item_modifire, s->item_modifire);
        // In the source a is flagged, a1 is locked and n is folded, so these checks have states to
        // catch.
        QVERIFY(!p->item_lock && !p->item_suppress && !p->g_flag && !p->r_flag && !p->is_folded);
        QVERIFY(p->isVisible());
        QVERIFY2(!before.contains(p->item_id()), qPrintable(p->item_id()));
        fresh.insert(p->item_id());
        QCOMPARE(p->module_id, d.other->item_id());
        QVERIFY(!p->created_at.isEmpty());
        // The paste selects each new item, children included, and takes the selection away from
        // the source.
        QVERIFY(p->isSelected());
    }
    // A set drops duplicates, so equal sizes prove that the new ids also differ from each other.
    QCOMPARE(fresh.size(), copy.size());
    QCOMPARE(copy[1]->third_icon_file().isEmpty(), false); // the modifier icon came along
    QCOMPARE(top->path, "/" + top->item_id());
    // Index 1 is a1 and index 2 is N, which hangs directly under the top item and so has a path of
    // two ids.
    QCOMPARE(copy[2]->path, "/" + top->item_id() + "/" + copy[2]->item_id());
    QVERIFY(!d.a->isSelected());
    // the source is untouched
    QVERIFY(d.a1->item_lock && d.n->is_folded);
    // A successful paste uses up the file as well as the copy in memory.
    QVERIFY(!QFile::exists(ItemClipboard::file_path()));
}

void TestClipboard::titleClashAddsCopyOnceEachTime() {
    Design d;
    d.scene->item_copy(d.a);
    BaseItem* first = d.scene->item_paste(d.m);
    QVERIFY(first);
    QCOMPARE(first->title, QString("A_copy"));
    // The first paste emptied the clipboard, so the same item is copied again.
    d.scene->item_copy(d.a);
    BaseItem* second = d.scene->item_paste(d.m);
    QVERIFY(second);
    // The suffix is added once and the result is not checked again, so two siblings may both be
    // called "A_copy".
    QCOMPARE(second->title, QString("A_copy"));
    // only the top item is renamed
    QCOMPARE(second->children.first()->title, QString("a1"));
    // and a title that ends in "_copy" clashes once more
    d.scene->item_copy(first);
    // Here the copied title is itself "A_copy", which clashes with its own source and gets another
    // suffix.
    QCOMPARE(d.scene->item_paste(d.m)->title, QString("A_copy_copy"));
}

// An empty refusal marks a pair that is allowed.
void TestClipboard::pasteChecksTheTargetKind_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("target_kind");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("class under class") << "Class"
                                       << "Class"
                                       << "Cannot paste \"Class\" under \"Class\"!";
    QTest::newRow("abstract under class") << "Abstract"
                                          << "Class"
                                          << "";
    QTest::newRow("method under module") << "Method"
                                         << "Module"
                                         << "Cannot paste \"Method\" under \"Module\"!";
    QTest::newRow("function under class") << "Function"
                                          << "Class"
                                          << "Cannot paste \"Function\" under \"Class\"!";
    QTest::newRow("property under enum") << "Property"
                                         << "Enum"
                                         << "Cannot paste \"Property\" under \"Enum\"!";
    QTest::newRow("nested class under abstract") << "Nested Class"
                                                 << "Abstract"
                                                 << "";
}

void TestClipboard::pasteChecksTheTargetKind() {
    QFETCH(QString, kind);
    QFETCH(QString, target_kind);
    QFETCH(QString, refusal);
    Design d;
    // Picks a parent that can legally hold the source: the module for Function, Class and
    // Abstract, the class c for the rest. The last line pastes back under it.
    BaseItem* holder = kind == "Function" || kind == "Class" || kind == "Abstract" ? d.m : d.c;
    BaseItem* source = d.child(holder, kind, "src");
    // The target stands apart from the source: an existing module, or a new item of the wanted
    // kind, with classes placed under the second module.
    BaseItem* target = target_kind == "Module"
                           ? d.other
                           : d.child(target_kind == "Class" ? d.other : d.m, target_kind, "tgt");
    d.scene->item_copy(source);
    // Counted after source and target were added, so a change can only come from the paste.
    const int count = int(d.scene->code_items().size());
    BaseItem* pasted = d.scene->item_paste(target);
    if (refusal.isEmpty()) {
        QVERIFY(pasted);
        QCOMPARE(pasted->parent_base_item(), target);
        return;
    }
    QVERIFY(!pasted);
    QCOMPARE(d.status.last(), refusal);
    QCOMPARE(int(d.scene->code_items().size()), count);
    // a refusal keeps the clipboard: it still pastes where it fits
    QVERIFY(d.scene->copied_item.has_value());
    // Proves that the kept contents are still usable, not just present.
    QVERIFY(d.scene->item_paste(holder));
}

void TestClipboard::secondCtrlVHasNothingToPaste() {
    Design d;
    d.view.show();
    d.scene->clearSelection();
    d.b->setSelected(true);
    QTest::keyClick(d.view.viewport(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(d.status.last(), QString("Item \"B\" copied with all children"));
    d.scene->clearSelection();
    d.other->setSelected(true);
    QTest::keyClick(d.view.viewport(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(d.status.last(), QString("Item \"B\" pasted under \"other\" with all children"));
    d.scene->clearSelection();
    // The paste above left the new item selected, so the target is selected again. Otherwise the
    // second paste would be aimed at the pasted class.
    d.other->setSelected(true);
    QTest::keyClick(d.view.viewport(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(d.status.last(), QString("Nothing to paste! Copy or Cut an item first."));
    // The original C and one pasted B; the second key press added nothing.
    QCOMPARE(d.other->children.size(), 2);
}

void TestClipboard::anotherSceneReadsTheClipboardFile() {
    Design first, second;
    first.scene->item_copy(first.a);
    // The second scene has nothing in memory, so its paste can only come from the file.
    QVERIFY(!second.scene->copied_item);

    // the file is the exchange format: two keys in order, indent 2, the tree inside
    QFile file(ItemClipboard::file_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Compares raw bytes, because parsing would hide a change of indent. It also fixes item_id as
    // the first key of the item.
    QVERIFY(bytes.startsWith("{\n  \"copied_item\": {\n    \"item_id\": "));
    const ordered_json data = ordered_json::parse(bytes.toStdString());
    QCOMPARE(data.begin().key(), std::string("copied_item"));
    QCOMPARE((++data.begin()).key(), std::string("is_cut"));
    QVERIFY(data["is_cut"] == false);
    // The children are a1 and N: a1 is locked, yet it travels along when its parent is copied.
    QCOMPARE(data["copied_item"]["children"].size(), size_t(2));
    QVERIFY(!data["copied_item"]["children"][0].contains("is_cut"));

    BaseItem* pasted = second.scene->item_paste(second.other);
    QVERIFY(pasted);
    QCOMPARE(pasted->title, QString("A"));
    QCOMPARE(pasted->code, first.a->code);
    // The four items are A, a1, N and n1, so the nested level made it through the file too.
    QCOMPARE(subtree(pasted).size(), 4);
    // pasted once: the file is gone for the first scene's memory too
    QVERIFY(!QFile::exists(ItemClipboard::file_path()));
}

void TestClipboard::cutRemovesTheSubtreeAndItsConnections() {
    Design d;
    // Runs from a method two levels inside the subtree to an item outside it, so the cut has to
    // look for connections below the top item.
    auto* link = new ConnectionItem(d.n1->right_node(), d.c->left_node());
    d.scene->addItem(link);
    link->update_position();
    QCOMPARE(d.scene->connections().size(), 1);
    // Ids are kept as plain text because the cut takes the items out of the scene, and their
    // pointers should not be used after that.
    const QString b_id = d.b->item_id();

    // a locked item is refused, and nothing moves
    d.scene->item_cut(d.a1);
    QCOMPARE(d.status.last(), QString("Cannot cut a locked item! Unlock it first."));
    // A refused cut must leave the item findable in the scene.
    QVERIFY(d.scene->item_by_id(d.a1->item_id()));

    const QString a_id = d.a->item_id(), n1_id = d.n1->item_id();
    d.scene->item_cut(d.a);
    QCOMPARE(d.status.last(), QString("Item \"A\" cut with all children (Ctrl+V to paste)"));
    QVERIFY(!d.scene->item_by_id(a_id));
    QVERIFY(!d.scene->item_by_id(n1_id));
    QVERIFY(d.scene->connections().isEmpty());
    QCOMPARE(d.m->children.size(), 1);
    QCOMPARE(d.m->children.first()->item_id(), b_id);
    QVERIFY(d.scene->selectedItems().isEmpty());
    // The file object closes when the lambda returns. If the file cannot be opened the text is
    // empty, and parsing it throws, so a missing file fails the test.
    const ordered_json data = ordered_json::parse([] {
        QFile f(ItemClipboard::file_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }());
    QVERIFY(data["is_cut"] == true);
    // A cut is marked twice: beside the item and inside it.
    QVERIFY(data["copied_item"]["is_cut"] == true);

    BaseItem* back = d.scene->item_paste(d.other);
    QVERIFY(back);
    QCOMPARE(back->title, QString("A"));
    // The tree comes back whole although its source no longer exists in the scene.
    QCOMPARE(subtree(back).size(), 4);
}

void TestClipboard::cutClosesTheEditorsOfTheSubtree() {
    Design d;
    auto saved = DesignScene::editor_factory();
    DesignScene::editor_factory() = [](const QVariantList&, const QStringList&, const QString&,
                                       const QString&, const QString&) -> QWidget* { return new QWidget; };
    d.scene->item_code_editor({d.n1->item_id(), d.n1->title, d.n1->item_type, d.n1->code, false});
    DesignScene::editor_factory() = saved;
    // QPointer turns null when the widget is deleted, so the checks after the cut can still ask
    // about it.
    QPointer<QWidget> editor = d.scene->code_editors.value(d.n1->item_id());
    QVERIFY(editor && editor->isVisible());
    d.scene->item_cut(d.a);
    // Closing may delete the editor or only hide it, and either is accepted.
    QVERIFY(!editor || !editor->isVisible());
    QVERIFY(d.scene->code_editors.isEmpty());
    // Removes a widget that was only hidden; deleting null does nothing.
    delete editor.data();
}

// The bytes are written as the clipboard file; added is the number of items the paste may create,
// with 0 for a refusal.
void TestClipboard::untrustedClipboardFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("added");
    const QString nothing = "Nothing to paste! Copy or Cut an item first.";
    QTest::newRow("not json") << QByteArray("{\"copied_item\": {") << nothing << 0;
    QTest::newRow("item is not an object")
        << QByteArray(R"({"copied_item": [1], "is_cut": false})") << nothing << 0;
    // The brackets are balanced, so this is well-formed JSON that is 50000 levels deep where the
    // item should be.
    QTest::newRow("deep nesting") << QByteArray(R"({"copied_item": )") + QByteArray(50000, '[') +
                                         QByteArray(50000, ']') + "}"
                                  << nothing << 0;
    // The top item's kind is checked against the target, so an unknown kind gets the ordinary
    // refusal naming both.
    QTest::newRow("unknown kind") << QByteArray(R"({"copied_item": {"item_type": "Rocket", "title": "r"}})")
                                  << "Cannot paste \"Rocket\" under \"Module\"!" << 0;
    // The top item is fine here and the fault is in its child. The expected 0 means that no
    // half-built class may remain.
    QTest::newRow("child of unknown kind")
        << QByteArray(
               R"({"copied_item": {"item_type": "Class", "title": "K", "children": [{"item_type": "Rocket"}]}})")
        << "Failed to paste item!" << 0;
    QTest::newRow("child not allowed under its parent")
        << QByteArray(
               R"({"copied_item": {"item_type": "Class", "title": "K", "children": [{"item_type": "Module"}]}})")
        << "Failed to paste item!" << 0;
    // Wrong values are replaced or skipped where possible: the title 5 becomes "Untitled", the
    // child 7 is dropped, and the Method's children object counts as none. The class and the
    // Method make the two added items.
    QTest::newRow("wrong types")
        << QByteArray(
               R"({"copied_item": {"item_type": "Class", "title": 5, "code": [], "x": "a", "todo_list": 3,)"
               R"( "children": [7, {"item_type": "Method", "children": {"a": 1}}]}})")
        << "Item \"Untitled\" pasted under \"m\" with all children" << 2;
}

void TestClipboard::untrustedClipboardFilesAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, status);
    QFETCH(int, added);
    Design d;
    {
        // The inner block closes the file, so all bytes are written out before the paste reads it.
        QFile f(ItemClipboard::file_path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const int count = int(d.scene->code_items().size());
    // The result is not checked here because one row does paste; the item count covers both
    // outcomes.
    d.scene->item_paste(d.m);
    QCOMPARE(d.status.last(), status);
    QCOMPARE(int(d.scene->code_items().size()), count + added);
}

// A refused copy must not leave the earlier item behind, or the next paste would bring in
// something the user did not just choose.
void TestClipboard::refusedCopyEmptiesTheClipboard() {
    Design d;
    d.scene->item_copy(d.b);
    QVERIFY(d.scene->copied_item);
    d.scene->item_copy(d.a1);
    QCOMPARE(d.status.last(), QString("Selected Item is lock or suppress"));
    QVERIFY(!d.scene->copied_item);
    QVERIFY(!QFile::exists(ItemClipboard::file_path()));
    d.scene->item_paste(d.m);
    QCOMPARE(d.status.last(), QString("Nothing to paste! Copy or Cut an item first."));
}

void TestClipboard::clipboardFileThroughALinkIsNeitherWrittenNorRead() {
    QTemporaryDir outside;
    const QString target = outside.filePath("elsewhere.json");
    Design first;
    first.scene->item_copy(first.a);
    // The file moved away is a real clipboard file, so its content gives no reason for a refusal
    // and only the link can.
    QVERIFY(QFile::rename(ItemClipboard::file_path(), target));
    const QByteArray planted = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(QFile::link(target, ItemClipboard::file_path()));

    // A new scene with empty memory has to turn to the file, and so meets the link.
    Design second;
    QVERIFY(!second.scene->item_paste(second.other));
    QVERIFY(second.status.last().startsWith("Clipboard file refused: "));

    // a copy replaces the link by a file of its own; the target stays as it was
    second.scene->item_copy(second.b);
    QVERIFY(!QFileInfo(ItemClipboard::file_path()).isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compared byte for byte with what was read before the link was made.
    QCOMPARE(f.readAll(), planted);
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
