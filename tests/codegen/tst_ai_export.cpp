/*
 * Checks the export of a design to one JSON text document with a prompt block in front, mostly by
 * comparing what lands on disk. Designs are CodeNode trees built from plain records;
 * AIProjectExporter::input_from flattens them into the exporter's input, export_document writes
 * the file, and the tests read it back through written_path() or a path they chose. Tests whose
 * file name or text holds the time call set_now before exporting. Each test writes inside a
 * temporary folder of its own, so none depends on what another left behind.
 */
#include "codegen/AIProjectExporter.h"
#include "codegen/CodeNode.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// Builds one complete item record. An empty parent becomes JSON null, which marks a root item, and
// the values not passed in stay the same for every item, so an expected document differs only
// where a test changes something.
ordered_json record(const std::string& id, const std::string& kind, const std::string& title,
                    const std::string& parent, const std::string& path, double y,
                    const std::string& code = "") {
    return ordered_json{{"item_id", id},
                        {"created_at", "Sunday | 15 December 2024 | 06:00:00"},
                        {"author", "Ada"},
                        {"item_lock", false},
                        {"item_type", kind},
                        {"title", title},
                        {"revision", "1.0"},
                        {"item_tag", ""},
                        {"docstring", ""},
                        {"code", code},
                        {"todo_list", ordered_json::array()},
                        {"parent_id", parent.empty() ? ordered_json(nullptr) : ordered_json(parent)},
                        {"path", path},
                        {"item_suppress", false},
                        {"item_modifire", ""},
                        {"line", 0},
                        {"module_id", "a00001"},
                        {"g_flag", false},
                        {"r_flag", false},
                        {"is_folded", false},
                        {"x", 25.0},
                        {"y", y},
                        {"color", "#6495ed"},
                        {"comment", ""},
                        {"icon_text", "C"}};
}

// A module holding a class whose methods are b and a in sibling order.
std::vector<CodeNode> shapes_design() {
    CodeNode module{record("a00001", "Module", "shapes", "", "/", 0.0, "import os")};
    module.record["revision"] = "2.0";
    module.record["docstring"] = "Plane shapes.";
    CodeNode cls{record("a00002", "Class", "Shape", "a00001", "/a00002", 47.0, "class Shape:\n    pass")};
    // The class has no docstring, so the expected document shows this comment in its "docstring"
    // field.
    cls.record["comment"] = "base of all shapes";
    cls.record["item_tag"] = "core, geometry";
    cls.record["item_modifire"] = "parent";
    // b comes before a in the child list, by y and by item_id, yet the expected document lists a
    // first: the export does not keep sibling order.
    CodeNode b{record("a00003", "Method", "b", "a00002", "/a00002/a00003", 47.0,
                      "def b(self):\n    x = 1\n    return x")};
    // Empty code is expected as "0|(No code)", and the empty author and revision set below must
    // leave their keys out of the document altogether.
    CodeNode a{record("a00004", "Method", "a", "a00002", "/a00002/a00004", 94.0, "")};
    a.record["author"] = "";
    a.record["revision"] = "";
    // The braces copy the nodes, so every change to b, a and cls has to be made before it is put
    // into its parent.
    cls.children = {b, a};
    module.children = {cls};
    return {module};
}

// Shows up as 20241215_060000 in default file names and as 2024-12-15 06:00:00 inside the
// document.
const QDateTime kNow(QDate(2024, 12, 15), QTime(6, 0, 0));

// The document an export wrote.
ordered_json written(const AIProjectExporter& exporter) {
    // If the file cannot be opened, for example because nothing was written, the result is JSON
    // null; text that is not JSON makes parse throw.
    QFile file(exporter.written_path());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return ordered_json::parse(file.readAll().toStdString());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase, and calls a
// slot ending in _data first to fill the rows of the test with the same name.
class TestAiExport : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves the standard locations to separate test folders, so settings and data of the
    // user running the tests stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void documentIsExactlyAsSpecified();
    void largeDocumentIsWrittenAsTheSerializerWritesIt();
    void commentBlockFollowsThePrompt();
    void modifiersSplitAtCommasOrBlanks_data();
    void modifiersSplitAtCommasOrBlanks();
    void suppressedItemsAreCountedOnlyThroughTheirChildren();
    void outputPathFollowsTheProjectFile_data();
    void outputPathFollowsTheProjectFile();
    void emptyDesignWritesNothing();
    void unwritableFolderIsReported();
    void malformedRecordsNeverFail();
};

// Compares the whole file with a written-out text, so key order, indentation, left-out keys and
// the missing final newline all count.
void TestAiExport::documentIsExactlyAsSpecified() {
    QTemporaryDir dir;
    const std::vector<CodeNode> design = shapes_design();
    // The prompt is only blanks, which gives an empty "_comment" without the project info block.
    AIProjectExporter exporter(AIProjectExporter::input_from(CodeNode::pointers(design)),
                               dir.filePath("geo.oop"), "  ");
    exporter.set_now(kNow);
    QVERIFY(exporter.export_document());
    // With no path given, the file goes beside the project file and is named after it: geo.oop
    // becomes geo_ plus the time plus _AI_Export.txt.
    const QString path = dir.filePath("geo_20241215_060000_AI_Export.txt");
    QCOMPARE(exporter.written_path(), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw string keeps \n as the two characters of the JSON escape. The %1 is filled by arg()
    // with the project path, so no other percent sign followed by a digit may appear in this text.
    const QString expected = QString(R"json({
  "_comment": "",
  "metadata": {
    "project_name": "geo",
    "total_modules": 1,
    "module_names": [
      "shapes"
    ],
    "module_versions": {
      "shapes": "2.0"
    },
    "total_classes": 1,
    "class_names": [
      "Shape"
    ],
    "total_methods": 2,
    "total_functions": 0,
    "total_items": 4,
    "item_types": {
      "Module": 1,
      "Class": 1,
      "Method": 2
    },
    "total_connections": 0,
    "export_date": "2024-12-15 06:00:00",
    "format_version": "1.0",
    "project_file_path": "%1"
  },
  "tree": {
    "Module: shapes": {
      "type": "Module",
      "code": "1|import os",
      "title": "shapes",
      "path": "/",
      "docstring": "Plane shapes.",
      "author": "Ada",
      "revision": "2.0",
      "children": [
        {
          "type": "Class",
          "code": "1|class Shape:\n2|    pass",
          "title": "Shape",
          "path": "/a00002",
          "modifiers": [
            "parent"
          ],
          "docstring": "base of all shapes",
          "tags": "core, geometry",
          "author": "Ada",
          "revision": "1.0",
          "children": [
            {
              "type": "Method",
              "code": "0|(No code)",
              "title": "a",
              "path": "/a00002/a00004"
            },
            {
              "type": "Method",
              "code": "1|def b(self):\n2|    x = 1\n3|    return x",
              "title": "b",
              "path": "/a00002/a00003",
              "author": "Ada",
              "revision": "1.0"
            }
          ]
        }
      ]
    }
  }
})json")
                                 .arg(dir.filePath("geo.oop"));
    QCOMPARE(QString::fromUtf8(file.readAll()), expected);
}

// A design of many modules is written module by module, side by side, and leaves in
// pieces: the text must still be exactly what the serializer writes for what it holds,
// with bytes that are not UTF-8 replaced and every other character as it is.
void TestAiExport::largeDocumentIsWrittenAsTheSerializerWritesIt() {
    std::vector<CodeNode> design;
    for (int m = 0; m < 800; ++m) {
        // Module ids have six digits and a class id adds one more, so 100299 has the classes
        // 1002990 to 1002993 and no id occurs twice.
        const std::string id = std::to_string(100000 + m);
        CodeNode module{record(id, "Module", "m\xc3\xa9" + std::to_string(m), "", "/", m)};
        // Each class text mixes a three-byte character, a backslash, a tab, a control character,
        // the stray byte ff and a character cut off after two bytes, so valid and broken bytes
        // meet in one string.
        for (int c = 0; c < 4; ++c)
            module.children.push_back(CodeNode{record(id + std::to_string(c), "Class", "K" + std::to_string(c), id,
                                                      "/" + id, c, "class K:\n    s = \"\xe2\x82\xac\\\t\x01\"\n    t = \"\xff \xe2\x82\"")});
        design.push_back(std::move(module));
    }
    QTemporaryDir dir;
    AIProjectExporter exporter(AIProjectExporter::input_from(CodeNode::pointers(design)), dir.filePath("big.oop"),
                               "Review \xf0\x9f\x98\x80");
    QVERIFY(exporter.export_document(dir.filePath("big.txt")));
    QFile file(dir.filePath("big.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // More than 524288 bytes, so that the text cannot have left in a single piece.
    QVERIFY(text.size() > 2 * 256 * 1024); // several pieces
    const ordered_json document = ordered_json::parse(text);
    // Parsing and dumping again gives the same bytes only if key order, indentation and escapes
    // are the serializer's own; the last argument keeps characters outside ASCII unescaped.
    QCOMPARE(document.dump(2, ' ', false), text);
    // Tree keys are made from the titles, so this also needs all 800 titles to be different.
    QCOMPARE(document["tree"].size(), size_t(800));
    // The literal is split before 299 because a hex escape would otherwise take the digits as its
    // own. The cut-off two bytes become one replacement character, not two.
    QCOMPARE(document["tree"]["Module: m\xc3\xa9" "299"]["children"][3]["code"].get<std::string>(),
             std::string("1|class K:\n2|    s = \"\xe2\x82\xac\\\t\x01\"\n3|    t = \"\xef\xbf\xbd \xef\xbf\xbd\""));
}

// The prompt loses its blanks and line breaks at both ends, and an export without a project file
// says "Unnamed Project" in the block but "Unknown" as the path.
void TestAiExport::commentBlockFollowsThePrompt() {
    QTemporaryDir dir;
    const std::vector<CodeNode> design = shapes_design();
    AIProjectExporter exporter(AIProjectExporter::input_from(CodeNode::pointers(design)), std::nullopt,
                               "\n  Review this design. Größe zählt.  \n");
    exporter.set_now(kNow);
    // A given name without an extension gets .txt, so the file below is out.txt.
    QVERIFY(exporter.export_document(dir.filePath("out")));
    const ordered_json document = written(exporter);
    const QString expected = "Review this design. Größe zählt.\n\n"
                             "    ---\n"
                             "    PROJECT INFO:\n"
                             "    Project: Unnamed Project\n"
                             "    Modules: 1\n"
                             "    Classes: 1\n"
                             "    Methods: 2\n"
                             "    Functions: 0\n"
                             "    Total Items: 4\n"
                             "    Export Date: 2024-12-15 06:00:00\n"
                             "\n"
                             "    ---\n"
                             "    FILE STRUCTURE:\n"
                             "    This is a JSON file with:\n"
                             "    - \"metadata\": Project overview\n"
                             "    - \"tree\": Hierarchical code structure\n"
                             "    - Each item: type, code (with line numbers 1|code), docstring, children\n"
                             "    ---\n"
                             "    ";
    QCOMPARE(QString::fromStdString(document["_comment"].get<std::string>()), expected);
    QCOMPARE(QString::fromStdString(document["metadata"]["project_file_path"].get<std::string>()),
             QString("Unknown"));
    // Reads the raw bytes, since parsing turns an escaped ö back into the character and would hide
    // the difference.
    QFile file(dir.filePath("out.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Größe zählt")); // written as it is, not escaped
}

void TestAiExport::modifiersSplitAtCommasOrBlanks_data() {
    QTest::addColumn<QString>("modifier");
    QTest::addColumn<QStringList>("modifiers");
    QTest::newRow("one word") << "private" << QStringList{"private"};
    QTest::newRow("comma and blank") << "private, parent" << QStringList{"private", "parent"};
    QTest::newRow("blank only") << "protect  parent" << QStringList{"protect", "parent"};
    // The pieces between the commas are trimmed and the empty ones dropped, leaving a and b.
    QTest::newRow("comma with empty pieces") << " a,, b ," << QStringList{"a", "b"};
    QTest::newRow("empty") << "   " << QStringList{};
}

void TestAiExport::modifiersSplitAtCommasOrBlanks() {
    QFETCH(QString, modifier);
    QFETCH(QStringList, modifiers);
    ordered_json r = record("a00001", "Module", "m", "", "/", 0.0, "x = 1");
    r["item_modifire"] = modifier.toStdString();
    QTemporaryDir dir;
    // The input is written by hand here, an object with an items array, which is the same shape
    // input_from gives.
    AIProjectExporter exporter({{"items", {r}}}, std::nullopt, QString());
    QVERIFY(exporter.export_document(dir.filePath("probe")));
    const ordered_json document = written(exporter);
    const ordered_json& item = document["tree"]["Module: m"];
    QStringList actual;
    if (item.contains("modifiers"))
        for (const auto& m : item["modifiers"])
            actual << QString::fromStdString(m.get<std::string>());
    QCOMPARE(actual, modifiers);
    // An item without modifiers must lack the key; an empty list in its place would fail here.
    QCOMPARE(item.contains("modifiers"), !modifiers.isEmpty());
}

// Suppressing the class leaves three items, the module and both methods. The methods still count
// in the metadata, but their parent is gone from the input, so the tree shows the module without
// children.
void TestAiExport::suppressedItemsAreCountedOnlyThroughTheirChildren() {
    std::vector<CodeNode> design = shapes_design();
    design[0].children[0].record["item_suppress"] = true;
    const ordered_json input = AIProjectExporter::input_from(CodeNode::pointers(design));
    QCOMPARE(input["items"].size(), size_t(3));
    QTemporaryDir dir;
    AIProjectExporter exporter(input, dir.filePath("geo.oop"), QString());
    QVERIFY(exporter.export_document());
    const ordered_json document = written(exporter);
    const ordered_json& meta = document["metadata"];
    QCOMPARE(meta["total_classes"].get<int>(), 0);
    QVERIFY(meta["class_names"].empty());
    QCOMPARE(meta["total_methods"].get<int>(), 2);
    QVERIFY(!document["tree"]["Module: shapes"].contains("children"));
}

void TestAiExport::outputPathFollowsTheProjectFile_data() {
    QTest::addColumn<QString>("project_file");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank kept beside the project file") << "my project.oop"
                                                        << ""
                                                        << "my project_20241215_060000_AI_Export.txt";
    // Only the stand-alone default name has its blank replaced, "Unnamed Project" becoming
    // Unnamed_Project; a name taken from a project file keeps its blanks.
    QTest::newRow("no project file: blanks replaced, working folder")
        << ""
        << ""
        << "Unnamed_Project_20241215_060000_AI_Export.txt";
    QTest::newRow("jsonc becomes txt") << "p.oop"
                                       << "out/doc.jsonc"
                                       << "out/doc.txt";
    // Unlike .jsonc, the extension .json is kept and .txt is added behind it.
    QTest::newRow("txt appended") << "p.oop"
                                  << "doc.json"
                                  << "doc.json.txt";
    QTest::newRow("txt kept") << "p.oop"
                              << "deep/er/doc.txt"
                              << "deep/er/doc.txt";
}

void TestAiExport::outputPathFollowsTheProjectFile() {
    QFETCH(QString, project_file);
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // The row without a project file writes into the working folder, which therefore has to be the
    // temporary one during the export.
    QDir::setCurrent(dir.path());
    const std::vector<CodeNode> design = shapes_design();
    AIProjectExporter exporter(
        AIProjectExporter::input_from(CodeNode::pointers(design)),
        project_file.isEmpty() ? std::nullopt : std::optional(dir.filePath(project_file)), QString());
    exporter.set_now(kNow);
    const bool exported = exporter.export_document(given.isEmpty() ? QString() : dir.filePath(given));
    // Restored before the checks, because a failing QVERIFY leaves the function at once and would
    // keep later tests in a folder that is being deleted.
    QDir::setCurrent(cwd);
    QVERIFY(exported);
    QCOMPARE(exporter.written_path(), dir.filePath(expected));
    QVERIFY(QFile::exists(dir.filePath(expected)));
}

void TestAiExport::emptyDesignWritesNothing() {
    QTemporaryDir dir;
    std::vector<CodeNode> design = shapes_design();
    design[0].record["item_suppress"] = true;
    // Children of a suppressed item still reach the input, so they have to go as well for the
    // design to count as empty.
    design[0].children.clear();
    AIProjectExporter exporter(AIProjectExporter::input_from(CodeNode::pointers(design)),
                               dir.filePath("geo.oop"), "prompt");
    QVERIFY(!exporter.export_document());
    QVERIFY(QDir(dir.path()).isEmpty());
}

// A plain file stands where the folder of the document would have to be, which stops the write
// even for a user whom permission bits do not hold back.
void TestAiExport::unwritableFolderIsReported() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::vector<CodeNode> design = shapes_design();
    AIProjectExporter exporter(AIProjectExporter::input_from(CodeNode::pointers(design)),
                               dir.filePath("geo.oop"), QString());
    // The result is true although nothing was written: false stands for an empty design, while a
    // failed write shows as an empty written_path() together with an error text.
    QVERIFY(exporter.export_document(dir.filePath("blocker/doc.txt")));
    QVERIFY(exporter.written_path().isEmpty());
    QVERIFY(!exporter.error().isEmpty());
}

// Wrong types, missing fields, a parent cycle and broken UTF-8 must neither throw nor loop
// forever, and a document must still come out.
void TestAiExport::malformedRecordsNeverFail() {
    ordered_json items = ordered_json::array();
    items.push_back(42);
    items.push_back({{"item_type", 7}, {"title", nullptr}, {"code", ordered_json::array()}});
    items.push_back({{"item_id", "c1"}, {"parent_id", "c2"}, {"item_type", "Class"}}); // a cycle
    items.push_back({{"item_id", "c2"}, {"parent_id", "c1"}, {"item_type", "Class"}});
    items.push_back({{"item_id", "r1"}, {"item_type", "Class"}, {"title", std::string("bad \xff utf8")}});
    QTemporaryDir dir;
    AIProjectExporter exporter({{"items", items}, {"connections_list", {1, 2}}}, dir.filePath("x.oop"), "p");
    QVERIFY(exporter.export_document());
    QVERIFY(!exporter.written_path().isEmpty());
    const ordered_json document = written(exporter);
    // Every entry of the list counts, even the bare number 42 and the two classes of the cycle,
    // which no root leads to.
    QCOMPARE(document["metadata"]["total_items"].get<int>(), 5);
    QCOMPARE(document["metadata"]["total_connections"].get<int>(), 2);
    // No module among the roots: every root is listed.
    QVERIFY(document["tree"].contains("Module: Unknown"));
}

// The tests need no windows, so a core application is enough. The moc file is included because the
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestAiExport)
#include "tst_ai_export.moc"
