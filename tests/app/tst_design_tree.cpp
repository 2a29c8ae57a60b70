// The plain design tree of a project file: the rules a restore follows, applied once, and
// a restored scene that holds exactly what the tree says.
#include "app/DesignTree.h"
#include "app/ProjectData.h"
#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"

#include <QTest>

using nlohmann::ordered_json;

namespace {

// mod ─┬ C (suppressed) ─┬ f (locked)
//      │                 └ g
//      ├ D (locked, folded) ─┬ h (y 900)
//      │                     └ K (suppressed) ─ n
//      ├ e (mistyped fields)
//      └ C again (a repeated identifier)
// stray (a module under C) ─ t
// orphan (its parent is missing), blank (parent "")
ordered_json design() {
    auto item = [](const char* id, const char* kind, const char* title, ordered_json parent) {
        return ordered_json{{"item_id", id}, {"item_type", kind}, {"title", title}, {"parent_id", parent}};
    };
    ordered_json items = ordered_json::array();
    items.push_back(item("a00001", "Module", "mod", nullptr));
    items.back()["x"] = 10.0;
    items.back()["y"] = 500.0;
    items.push_back(item("a00002", "Class", "C", "a00001"));
    items.back()["item_suppress"] = true;
    items.push_back(item("a00003", "Method", "f", "a00002"));
    items.back()["item_lock"] = true;
    items.push_back(item("a00004", "Method", "g", "a00002"));
    items.push_back(item("a00005", "Class", "D", "a00001"));
    items.back()["item_lock"] = true;
    items.back()["is_folded"] = true;
    items.push_back(item("a00006", "Method", "h", "a00005"));
    items.back()["y"] = 900.0;
    items.push_back(item("a00007", "Class", "K", "a00005"));
    items.back()["item_suppress"] = true;
    items.push_back(item("a00008", "Method", "n", "a00007"));
    items.push_back(ordered_json{{"item_id", "a00009"},
                                 {"item_type", "Function"},
                                 {"title", 7},
                                 {"author", false},
                                 {"item_modifire", "bogus"},
                                 {"line", -5},
                                 {"parent_id", "a00001"},
                                 {"y", 3.0}});
    items.push_back(item("a00002", "Method", "again", "a00001"));
    items.push_back(item("a0000a", "Module", "stray", "a00002"));
    items.back()["path"] = "/x/y";
    items.back()["y"] = 77.0;
    items.push_back(item("a0000b", "Method", "t", "a0000a"));
    items.back()["y"] = 33.0;
    items.push_back(item("a0000c", "Class", "orphan", "ffffff"));
    items.push_back(item("a0000d", "Class", "blank", ""));
    return ordered_json{{"items", items}, {"connections_list", ordered_json::array()}};
}

const DesignTree::Node* titled(const DesignTree& tree, const QString& title) {
    for (const DesignTree::Node& n : tree.nodes)
        if (n.record.title == title)
            return &n;
    return nullptr;
}

} // namespace

class TestDesignTree : public QObject {
    Q_OBJECT
private slots:
    void everyRestoreRuleIsAppliedOnce_data();
    void everyRestoreRuleIsAppliedOnce();
    void repairsAreReportedAsTheRestoreReportsThem();
    void restoredItemsHoldWhatTheTreeHolds_data();
    void restoredItemsHoldWhatTheTreeHolds();
};

void TestDesignTree::everyRestoreRuleIsAppliedOnce_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("suppressed");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("module");

    // suppression goes down and stops at a lock; a lock goes down and stops at a suppression
    QTest::newRow("suppressed class") << "C" << true << false << 47.0 << "/a00002"
                                      << "a00001";
    QTest::newRow("locked under it") << "f" << false << true << 47.0 << "/a00002/a00003"
                                     << "a00001";
    QTest::newRow("suppressed under it") << "g" << true << false << 94.0 << "/a00002/a00004"
                                         << "a00001";
    // a folded class is one row tall: its children keep their places
    QTest::newRow("folded locked class") << "D" << false << true << 188.0 << "/a00005"
                                         << "a00001";
    QTest::newRow("locked under the fold") << "h" << false << true << 900.0 << "/a00005/a00006"
                                           << "a00001";
    QTest::newRow("suppressed, lock stops") << "K" << true << false << 0.0 << "/a00005/a00007"
                                            << "a00001";
    QTest::newRow("suppressed below") << "n" << true << false << 0.0 << "/a00005/a00007/a00008"
                                      << "a00001";
    QTest::newRow("mistyped fields") << "Untitle" << false << false << 235.0 << "/a00009"
                                     << "a00001";
    // a module under an item stands at the root and keeps the places it was read with
    QTest::newRow("stray module") << "stray" << false << false << 77.0 << "/x/y"
                                  << "a0000a";
    QTest::newRow("under the stray module") << "t" << false << false << 33.0 << "/a0000b"
                                            << "a0000a";
    QTest::newRow("missing parent") << "orphan" << false << false << 0.0 << "/"
                                    << "a0000c";
}

void TestDesignTree::everyRestoreRuleIsAppliedOnce() {
    QFETCH(QString, title);
    QFETCH(bool, suppressed);
    QFETCH(bool, locked);
    QFETCH(double, y);
    QFETCH(QString, path);
    QFETCH(QString, module);
    const DesignTree tree(ProjectData::from_json(design()));
    const DesignTree::Node* node = titled(tree, title);
    QVERIFY(node);
    const ItemRecord& r = node->record;
    QCOMPARE(r.item_suppress, suppressed);
    QCOMPARE(r.item_lock, locked);
    QCOMPARE(r.y, y);
    QCOMPARE(r.path, path);
    QCOMPARE(r.module_id, module);
    for (int k = 0; k < ItemRecord::KEY_COUNT; ++k)
        QVERIFY2(r.holds(ItemRecord::Key(k)), ItemRecord::key_name(ItemRecord::Key(k)));
}

void TestDesignTree::repairsAreReportedAsTheRestoreReportsThem() {
    const DesignTree tree(ProjectData::from_json(design()));
    QCOMPARE(tree.problems.errors, QStringList());
    QCOMPARE(tree.problems.warnings.size(), 4); // two wrong types, a repeated id, a missing parent
    const DesignTree::Node* e = titled(tree, "Untitle");
    QVERIFY(e);
    QCOMPARE(e->record.author, QString("Unknown"));
    QCOMPARE(e->record.revision, QString("1.0"));
    QCOMPARE(e->record.item_modifire, QString());
    QCOMPARE(e->record.line, 0LL);
    QCOMPARE(e->record.x, double(BaseItem::INDENT));
    // the repeated identifier is drawn anew; the stray module keeps the parent it names
    const DesignTree::Node* again = titled(tree, "again");
    QVERIFY(again && again->record.item_id != "a00002");
    QCOMPARE(again->record.path, "/" + again->record.item_id);
    QCOMPARE(titled(tree, "stray")->record.parent_id, std::optional<QString>("a00002"));
    QCOMPARE(titled(tree, "stray")->parent, -1);
    // a parent that is not there is forgotten; "" stays as the record has it
    QCOMPARE(titled(tree, "orphan")->record.parent_id, std::optional<QString>());
    QCOMPARE(titled(tree, "blank")->record.parent_id, std::optional<QString>(""));
    QCOMPARE(int(tree.roots.size()), 4);
}

void TestDesignTree::restoredItemsHoldWhatTheTreeHolds_data() {
    QTest::addColumn<QString>("file"); // empty: the design above
    QTest::newRow("repaired design") << QString();
    QTest::newRow("example") << QStringLiteral(QUORVIN_SOURCE_DIR "/examples/shapes/shapes.oop");
}

void TestDesignTree::restoredItemsHoldWhatTheTreeHolds() {
    QFETCH(QString, file);
    const ProjectData data = file.isEmpty() ? ProjectData::from_json(design()) : ProjectFile::read(file).data;
    QVERIFY(!data.items.empty());
    const DesignTree tree(data);
    DesignScene scene;
    const ProjectLoader::Result result = ProjectLoader::restore(data, scene);
    QCOMPARE(result.items, int(tree.nodes.size()));
    QCOMPARE(result.warnings.size(), tree.problems.warnings.size());
    const QList<BaseItem*> items = scene.items_in_save_order();
    QCOMPARE(items.size(), qsizetype(tree.nodes.size()));
    for (size_t n = 0; n < tree.nodes.size(); ++n) {
        const ItemRecord& r = tree.nodes[n].record;
        // an identifier drawn anew differs between two walks: that item is found by its title
        const bool drawn = data.items[n].item_id != r.item_id;
        BaseItem* item = drawn ? nullptr : scene.item_by_id(r.item_id);
        for (BaseItem* i : items)
            if (drawn && i->title == r.title)
                item = i;
        QVERIFY2(item, qPrintable(r.title));
        // the colour and badge are the settings' and the kind's when the record has none
        ordered_json want = r.to_json(), have = item->get_item_data();
        for (const char* key : {"color", "icon_text"})
            want.erase(key), have.erase(key);
        if (drawn)
            for (const char* key : {"item_id", "path", "module_id"})
                want.erase(key), have.erase(key);
        QCOMPARE(QString::fromStdString(have.dump()), QString::fromStdString(want.dump()));
    }
}

QTEST_MAIN(TestDesignTree)
#include "tst_design_tree.moc"
