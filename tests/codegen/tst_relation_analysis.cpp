// Relation analysis: labels, cleaning, finding uses, resolving duplicate names, the
// marker plan, and the scene side (markers, status texts, a missing Python).
//
// Designs are written as indented lines "Kind|Title|code", two blanks per level, with
// "\n" inside the code for line breaks; every item below a root shares the root's module.
#include "PoolBlocker.h"
#include "ProgressDialogs.h"
#include "ScriptedDialogs.h"

#include "app/ProjectWriter.h"

#include "canvas/BaseItem.h"
#include "canvas/DatumItem.h"
#include "canvas/DesignScene.h"
#include "canvas/SceneRelations.h"
#include "codegen/RelationAnalysis.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <optional>

using nlohmann::ordered_json;

namespace {

// Writes designs as short indented text, runs the relation analysis on them and compares the
// resulting markers as sorted strings. design() is the common source: the direct tests hand its
// items to RelationAnalysis, while _build() restores the same items in a DesignScene.
// marker_texts() and scene_marker_texts() give both sides the same string form. The Python helper
// and the interpreter setting are shared by the whole run, so a test that swaps the interpreter
// stops the helper first, and cleanup() puts the setting back.
std::vector<RelationItem> design(const QString& text) {
    std::vector<RelationItem> items;
    std::vector<int> stack; // open item per depth
    int counter = 0;
    for (const QString& raw : text.split('\n', Qt::SkipEmptyParts)) {
        // Counts the blanks that trimmed() takes off, so a line must not end in blanks either.
        // Four leading blanks give depth 2.
        const int depth = int(raw.size() - raw.trimmed().size()) / 2;
        const QStringList parts = raw.trimmed().split('|');
        RelationItem item;
        // The id is the running number in hexadecimal, padded to six digits: the tenth item gets
        // "00000a".
        item.item_id = QStringLiteral("%1").arg(++counter, 6, 16, QChar('0'));
        item.item_type = parts.value(0);
        item.title = parts.value(1);
        // "geo/plane/work" becomes the package path "geo/plane" and the title "work". Below the
        // top level a slash stays in the title.
        if (depth == 0 && item.title.contains('/')) { // a module of a package: "a/b/title"
            item.package_path = item.title.section('/', 0, -2);
            item.title = item.title.section('/', -1);
        }
        // Done only now, after the text was split at its real line breaks. value() gives an empty
        // string where a line has no code, and a "|" inside the code would cut it short.
        item.code = parts.value(2).replace("\\n", "\n");
        // Closes the items at this depth and deeper. With [0, 1, 2] open, a line at depth 1 leaves
        // [0], so its parent is item 0. A line may go only one level deeper than the one before,
        // or resize() would fill the gap with zeros.
        stack.resize(size_t(depth));
        item.parent = depth == 0 ? -1 : stack.back();
        item.module_id = depth == 0 ? item.item_id : items[size_t(stack.front())].module_id;
        const int index = int(items.size());
        // Relations are kept as indices, which stay valid when push_back() moves the items in
        // memory; pointers would not.
        if (item.parent >= 0)
            items[size_t(item.parent)].children.push_back(index);
        items.push_back(item);
        stack.push_back(index);
    }
    return items;
}

// "title>labels" for output markers, "title<labels" for input markers, sorted.
QStringList marker_texts(const std::vector<RelationItem>& items, const RelationResult& result) {
    // Gathers the markers by item and direction, so that two input markers with the labels A0 and
    // B1 on one item read as a single "first<A0 | B1".
    std::map<std::pair<int, QString>, QStringList> badges;
    for (const RelationMarker& m : result.markers) {
        QStringList& labels = badges[{m.item, m.direction}];
        if (!labels.contains(m.label))
            labels.append(m.label);
    }
    QStringList out;
    for (auto& [where, labels] : badges) {
        // Sorted so that the expected text does not depend on the order in which the analysis
        // found the uses.
        labels.sort();
        out.append(items[size_t(where.first)].title + (where.second == "output" ? ">" : "<") + labels.join(" | "));
    }
    out.sort();
    return out;
}

// Must give the same strings as marker_texts() for the same design. Here the letter of a marker is
// taken as it stands, with several labels already joined in it.
QStringList scene_marker_texts(const DesignScene& scene) {
    QStringList out;
    for (const DatumItem* d : scene.datum_items())
        out.append(d->parent_code_item()->title + (d->direction == "output" ? ">" : "<") + d->letter);
    out.sort();
    return out;
}

void write_file(const QString& path, const QString& text) {
    // Merged files of package modules lie in subfolders, such as geo/plane/work.py, which have to
    // exist before open() can create the file.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Gives the first item of that title. The -1 for no match is also what run() is given for no
// selection, so a row that selects an item must name one its design has.
int index_of(const std::vector<RelationItem>& items, const QString& title) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].title == title)
            return int(i);
    return -1;
}

const QString kTools = "Module|tools\n  Function|tally|def tally():\\n    return 1\n";
// Labels count from the top of the module: Worker is A0, its run A1, Idle A2 and the other run A3.
// A class added after this text therefore starts at A4. The rows below rely on these numbers, and
// on run being a name with two owners.
const QString kWorkers = "Module|work\n"
                         "  Class|Worker|class Worker:\\n    def run(self):\\n        return 1\n"
                         "    Method|run|def run(self):\\n    return 1\n"
                         "  Class|Idle|class Idle:\\n    def run(self):\\n        return 0\n"
                         "    Method|run|def run(self):\\n    return 0\n";

} // namespace

class TestRelationAnalysis : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Comes before the first use of the settings, so that paths asked of QStandardPaths lead
        // to the test locations and not to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        get_settings().set("python_interpreter", "");
    }
    // QtTest calls this after each row, failed ones included, so an interpreter set by one row
    // does not reach the next.
    void cleanup() { get_settings().set("python_interpreter", ""); }

    // Positions 0 to 25 give A to Z, and 26 to 49 the 24 small Greek letters without the final
    // sigma. From 50 on there are two Latin letters: 50 is AA, and 26 places later 76 is BA.
    void moduleLettersFollowPosition_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("letter");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("26th") << 25 << "Z";
        QTest::newRow("27th is alpha") << 26 << QString::fromUtf8("α");
        QTest::newRow("50th is omega") << 49 << QString::fromUtf8("ω");
        QTest::newRow("51st") << 50 << "AA";
        QTest::newRow("52nd") << 51 << "AB";
        QTest::newRow("77th") << 76 << "BA";
    }
    void moduleLettersFollowPosition() {
        QFETCH(int, position);
        QFETCH(QString, letter);
        QCOMPARE(RelationAnalysis::module_letter(position), letter);
    }

    void cleaningDropsCommentsAndDocstrings_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("empty") << "" << "";
        // Lines that hold nothing but a comment or blanks go altogether, line break included.
        QTest::newRow("comment lines and blanks") << "# a\n\n  # b\nx = 1" << "x = 1";
        // The cut is made at the hash, so the two blanks before it stay and belong to the expected
        // text.
        QTest::newRow("inline comment keeps text before") << "x = f()  # call" << "x = f()  ";
        QTest::newRow("hash inside strings") << "s = '#' + \"#\"  # c" << "s = '#' + \"#\"  ";
        // The backslash keeps the string open, so the first hash is still text and only the second
        // starts a comment.
        QTest::newRow("escaped quote does not close") << "s = 'a\\'#b' # c" << "s = 'a\\'#b' ";
        QTest::newRow("one-line docstring dropped") << "def f():\n    \"\"\"Doc.\"\"\"\n    g()"
                                                    << "def f():\n    g()";
        QTest::newRow("multi-line docstring") << "def f():\n    '''Doc\n    tally()\n    '''\n    g()"
                                              << "def f():\n    g()";
        // What stands before the opening quotes and after the closing ones is kept on two lines,
        // and the line between them vanishes. The trailing comment is then cut as usual.
        QTest::newRow("text around the triples kept")
            << "x = 1; s = \"\"\"start\nmiddle\nend\"\"\"; h() # c" << "x = 1; s = \n; h() ";
        QTest::newRow("indentation kept") << "if a:\n    b()" << "if a:\n    b()";
    }
    void cleaningDropsCommentsAndDocstrings() {
        QFETCH(QString, code);
        QFETCH(QString, cleaned);
        QCOMPARE(RelationAnalysis::remove_comments_and_docstrings(code), cleaned);
    }

    void labelsAndKeysFollowSceneOrder() {
        // The checks use positions in this text: Circle is item 1, area 2, main of geo 4 and
        // helper 6.
        const auto items = design("Module|geo\n"
                                  "  Class|Circle\n"
                                  "    Method|area\n"
                                  "    Property|radius\n"
                                  "  Function|main\n"
                                  "  Mixin|Mix\n"
                                  "    Method|helper\n"
                                  "Module|app\n"
                                  "  Function|main\n"
                                  "  Function|main\n");
        RelationAnalysis analysis(items, QString(), &SceneRelations::python_syntax_readings);
        const RelationResult r = analysis.run(-1);
        QCOMPARE(r.item_keys[2], "A:Circle:area");
        // A class repeats its title in its key, which sets it apart from its members, such as
        // A:Circle:area.
        QCOMPARE(r.item_keys[1], "A:Circle:Circle");
        QCOMPARE(r.item_keys[4], "A:main");
        QCOMPARE(r.item_keys[6], "A:Mix:helper");
        QCOMPARE(r.labels.value("A:Circle:Circle"), "A0");
        QCOMPARE(r.labels.value("A:Circle:area"), "A1");
        QCOMPARE(r.labels.value("A:main"), "A2");
        QCOMPARE(r.labels.value("A:Mix:helper"), "A3");
        // Neither a property nor a mixin itself gets a label, and neither uses up a number: after
        // A1 for area comes A2 for main, and A3 for the method of the mixin.
        QVERIFY(!r.labels.contains("A:Circle:radius"));
        QVERIFY(!r.labels.contains("A:Mix:Mix"));
        // two items with one key share an entry: the later label wins, the count goes on
        QCOMPARE(r.labels.value("B:main"), "B1");
    }

    void usesBecomeMarkers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("merged"); // "title=file text" in the source folder
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("markers");

        // The %1 stands for the body of go. Placed after kTools this is module B, so App is B0 and
        // go is B1.
        const QString caller = "Module|app\n  Class|App\n    Method|go|def go(self):\\n    %1\n";
        // The caller shows what it uses as input, "go<A0", and both ends show their own label as
        // output, "go>B1" and "tally>A0".
        QTest::newRow("call on its own line across modules")
            << kTools + caller.arg("tally()") << QStringList() << ""
            << QStringList{"go<A0", "go>B1", "tally>A0"};
        // Differs from the next row only in the missing module name before the call.
        QTest::newRow("assigning a bare call is no relation")
            << kTools + caller.arg("x = tally()") << QStringList() << "" << QStringList();
        QTest::newRow("dotted call is a relation")
            << kTools + caller.arg("result = tools.tally()") << QStringList() << ""
            << QStringList{"go<A0", "go>B1", "tally>A0"};
        QTest::newRow("two calls of one item give one label")
            << kTools + caller.arg("tally()\\n    tally()") << QStringList() << ""
            << QStringList{"go<A0", "go>B1", "tally>A0"};
        QTest::newRow("class found through its constructor call")
            << "Module|geo\n  Class|Point\n  Function|make|def make():\\n    Point(1, 2)\n"
            << QStringList() << "" << QStringList{"Point>A0", "make<A0", "make>A1"};
        QTest::newRow("comment and docstring calls are not uses")
            << kTools + caller.arg("# tally()\\n    \\\"\\\"\\\"tally()\\\"\\\"\\\"") << QStringList() << ""
            << QStringList();
        // its use is read, but a caller without a label marks only what it uses
        QTest::newRow("caller of no module")
            << kTools + "Function|stray|def stray():\\n    tally()\n" << QStringList() << ""
            << QStringList{"tally>A0"};
        // Without a selection this design still shows tally>A0; with the unlabelled caller
        // selected not even that is left.
        QTest::newRow("selected caller of no module")
            << kTools + "Function|stray|def stray():\\n    tally()\n" << QStringList() << "stray"
            << QStringList();

        // duplicate names: which run is meant
        // the class of an attribute is looked for in the caller's own module
        const QString worker_file = "work=class Worker:\n    def run(self):\n        return 1\n"
                                    "class Idle:\n    def run(self):\n        return 0\n";
        // Which run is meant cannot be told from the code of go. The merged file has self.worker =
        // Worker() in Boss, so the call leads to A1, the run of Worker, and not to A3.
        QTest::newRow("attribute of self resolves through the merged file")
            << kWorkers + "  Class|Boss\n    Method|go|def go(self):\\n    self.worker.run()\n"
            << QStringList{worker_file + "class Boss:\n    def __init__(self):\n        self.worker = Worker()\n"
                                         "    def go(self):\n        self.worker.run()\n"}
            << "" << QStringList{"go<A1", "go>A5", "run>A1"};
        // Takes two steps: self.box is a Holder, and the inner of a Holder is a Worker. Holder is
        // A4 and Boss A5 here, which makes go A6.
        QTest::newRow("chain through a second class's code")
            << kWorkers + "  Class|Holder\n"
                          "  Class|Boss\n    Method|go|def go(self):\\n    self.box.inner.run()\n"
            << QStringList{worker_file + "class Holder:\n    def __init__(self):\n        self.inner = Worker()\n"
                                         "class Boss:\n    def __init__(self):\n        self.box = Holder()\n"}
            << "" << QStringList{"go<A1", "go>A6", "run>A1"};
        QString package_workers = kWorkers;
        // Only the module line changes. design() splits the path off again, so the items get the
        // same labels as before.
        package_workers.replace("Module|work", "Module|geo/plane/work");
        // The package folder in front of the file name puts the merged file at geo/plane/work.py,
        // where the analysis has to look for it.
        QTest::newRow("attribute of self resolves through a package module's merged file")
            << package_workers + "  Class|Boss\n    Method|go|def go(self):\\n    self.worker.run()\n"
            << QStringList{"geo/plane/" + worker_file + "class Boss:\n    def __init__(self):\n        self.worker = Worker()\n"
                                         "    def go(self):\n        self.worker.run()\n"}
            << "" << QStringList{"go<A1", "go>A5", "run>A1"};
        // Nothing tells what x.anything is, but both imported classes have a run, so the call is
        // linked to A1 and A3 alike.
        QTest::newRow("from-imports of a package module by its dotted name")
            << package_workers + "Module|app|from geo.plane.work import Worker, Idle\n"
                                 "  Function|go|def go(x):\\n    x.anything.run()\n"
            << QStringList() << "" << QStringList{"go<A1 | A3", "go>B0", "run>A1", "run>A3"};
        // The same design as in the row on self above, but with no file to show what self.worker
        // is. Two candidates are left, and neither is marked.
        QTest::newRow("without merged file the assignment is not seen")
            << kWorkers + "  Class|Boss\n    Method|go|def go(self):\\n    self.worker.run()\n"
            << QStringList() << "" << QStringList();
        QTest::newRow("from-imports of two classes give both")
            << kWorkers + "Module|app|from work import Worker, Idle\n"
                          "  Function|go|def go(x):\\n    x.anything.run()\n"
            << QStringList() << "" << QStringList{"go<A1 | A3", "go>B0", "run>A1", "run>A3"};
        // Boss has no run of its own, and the two in the other module are not taken in its place.
        QTest::newRow("a call on self alone resolves to nothing")
            << kWorkers + "Module|app\n  Class|Boss\n    Method|go|def go(self):\\n    self.run()\n"
            << QStringList() << "" << QStringList();
        // The import of Worker stands in the text that does not parse, so w.run() stays open
        // between two candidates. The name tally has one owner and needs no reading. The tools are
        // module B here and app is C.
        QTest::newRow("a module that does not parse gives no readings, others still count")
            << kWorkers + kTools +
                   "Module|app|from work import Worker\\ndef broken(:\n"
                   "  Function|go|def go(w):\\n    w.run()\\n    tally()\n"
            << QStringList() << "" << QStringList{"go<B0", "go>C0", "tally>B0"};

        // selection: only that item's relations, both ways
        const QString two_callers = kTools + "Module|app\n"
                                             "  Function|first|def first():\\n    tally()\\n    second()\n"
                                             "  Function|second|def second():\\n    tally()\n";
        // Here tally is A0, first is B0 and second is B1. The caller first uses both others, so
        // its input reads "A0 | B1", while second uses tally alone.
        QTest::newRow("whole scene") << two_callers << QStringList() << ""
                                     << QStringList{"first<A0 | B1", "first>B0", "second<A0", "second>B1",
                                                    "tally>A0"};
        // The item second keeps its output marker because first calls it, but its own call of
        // tally is not drawn: it has no input marker here.
        QTest::newRow("selected caller") << two_callers << QStringList() << "first"
                                         << QStringList{"first<A0 | B1", "first>B0", "second>B1", "tally>A0"};
        // Seen from the used item, both callers show A0 as input but not their own labels as
        // output.
        QTest::newRow("selected callee") << two_callers << QStringList() << "tally"
                                         << QStringList{"first<A0", "second<A0", "tally>A0"};
        QTest::newRow("selected module shows the whole scene")
            << two_callers << QStringList() << "app"
            << QStringList{"first<A0 | B1", "first>B0", "second<A0", "second>B1", "tally>A0"};
    }
    void usesBecomeMarkers() {
        QFETCH(QString, text);
        QFETCH(QStringList, merged);
        QFETCH(QString, selected);
        QFETCH(QStringList, markers);
        QTemporaryDir dir;
        // Splits at the first "=" only: section('=', 1) takes all that follows, so assignments
        // inside the Python text stay whole.
        for (const QString& file : merged)
            write_file(dir.path() + "/" + file.section('=', 0, 0) + ".py", file.section('=', 1));
        const auto items = design(text);
        RelationAnalysis analysis(items, dir.path(), &SceneRelations::python_syntax_readings);
        const RelationResult r = analysis.run(selected.isEmpty() ? -1 : index_of(items, selected));
        QCOMPARE(marker_texts(items, r), markers);
        // Holds for the row with the broken module as well: a text that does not parse is a
        // reading with no content, not a failure of the reader.
        QVERIFY2(r.reader_error.isEmpty(), qPrintable(r.reader_error));
    }

    // Texts of a large design are read by several helpers at once: each reading is still
    // that of its own text, whichever helper read it and in whatever order they answered.
    void readingsSpreadOverHelpersStayWithTheirTexts() {
        RelationAnalysis::Texts texts;
        // Comment lines change the length of a text and nothing of its reading. One is 203
        // characters long, so 300 of them make 60,900 and 20 make 4,060.
        const QString filler = "# " + QString(200, 'x') + "\n";
        for (int m = 0; m < 40; ++m) {
            // The number of the text goes into each name in it, so a reading that was handed to
            // the wrong text shows at once.
            QString code = QString("from source%1 import name%1\nvalue = make%1()\n").arg(m);
            // some texts are long, so that the helpers' shares differ in number of texts
            code += filler.repeated(m % 3 == 0 ? 300 : 20);
            texts.emplace_back(QString("m%1").arg(m), code);
        }
        // Has no number and stands last, so the loop below can go over 0 to 39 and leave this one
        // to the check at the end.
        texts.emplace_back("broken", "def (:\n");
        QString error;
        const std::vector<SyntaxReading> readings = SceneRelations::python_syntax_readings(texts, &error);
        // The broken text must not raise this error, which would speak for the whole batch; it
        // shows in its own reading only.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(readings.size(), texts.size());
        for (int m = 0; m < 40; ++m) {
            const SyntaxReading& r = readings[size_t(m)];
            QVERIFY(r.parsed);
            // The pair holds the imported name first and the module second, the other way round
            // than in the statement.
            QCOMPARE(r.imports, (std::vector<std::pair<QString, QString>>{
                                    {QString("name%1").arg(m), QString("source%1").arg(m)}}));
            QCOMPARE(r.assign_plain.value("value"), QString("make%1").arg(m));
        }
        QVERIFY(!readings.back().parsed);
    }

    // --- the scene side ---

    void sceneRunPlacesMarkersAndRepeatsIdentically() {
        QTemporaryDir dir;
        const QString project = dir.path() + "/demo.oop";
        // The merged files lie in the src folder beside the project file, which is where the scene
        // looks from the project path it is given.
        write_file(dir.path() + "/src/app.py", "from tools import tally\ndef go():\n    tally()\n");
        QStringList statuses;
        DesignScene scene([&](const QString& t) { statuses << t; }, ordered_json::object(), project);
        _build(scene, kTools + "Module|app\n  Function|go|def go():\\n    tally()\n");

        scene.analyze_and_draw_connections();
        const QStringList first = scene_marker_texts(scene);
        QCOMPARE(first, (QStringList{"go<A0", "go>B0", "tally>A0"}));
        scene.analyze_and_draw_connections();
        QCOMPARE(scene_marker_texts(scene), first);
        // A run replaces the markers of the one before; if it added to them, there would be six
        // now.
        QCOMPARE(scene.datum_items().size(), 3);
        QVERIFY2(statuses.isEmpty(), qPrintable(statuses.join("; ")));

        BaseItem* go = _by_title(scene, "go");
        go->setSelected(true);
        scene.analyze_and_draw_connections();
        // The list held nothing until here, so this also shows that a run without a selection says
        // nothing. The status names the item by its key, with B as the letter of its module.
        QCOMPARE(statuses, QStringList{"Showing bidirectional datums for: B:go"});
    }

    void missingPythonIsSaidOnceAndTheRestStillWorks_data() {
        QTest::addColumn<QString>("interpreter");
        QTest::newRow("no such program") << "/nonexistent/python3";
        QTest::newRow("not on the search path") << "no-such-python-quorvin";
    }
    void missingPythonIsSaidOnceAndTheRestStillWorks() {
        QFETCH(QString, interpreter);
        // A helper left running by an earlier test would go on answering with its old interpreter,
        // so it has to stop before the setting changes.
        python_service().stop();
        get_settings().set("python_interpreter", interpreter);
        QStringList statuses;
        DesignScene scene([&](const QString& t) { statuses << t; }, ordered_json::object(), QString());
        _build(scene, kTools + kWorkers + "Module|app|from work import Worker\n"
                                          "  Function|go|def go(w):\\n    w.run()\\n    tally()\n");
        scene.analyze_and_draw_connections();
        // One message for the whole run, although the design has three modules whose texts are
        // asked for.
        QCOMPARE(statuses.size(), 1);
        QVERIFY2(statuses[0].contains("Python is not available"), qPrintable(statuses[0]));
        // plain calls are still found; the import could not be read
        QCOMPARE(scene_marker_texts(scene), (QStringList{"go<A0", "go>C0", "tally>A0"}));

        // the next request after the setting is right starts the helper again
        get_settings().set("python_interpreter", "");
        // Emptied so that the next check sees only what the second run says.
        statuses.clear();
        scene.analyze_and_draw_connections();
        QVERIFY2(statuses.isEmpty(), qPrintable(statuses.join("; ")));
        // Now that the import is read, w.run() leads to Worker: "run>B1" and the B1 in the input
        // of go are new. The run of Idle, B3, is still left out because app does not import it.
        QCOMPARE(scene_marker_texts(scene), (QStringList{"go<A0 | B1", "go>C0", "run>B1", "tally>A0"}));
    }

    // --- in the window: off the GUI thread, behind a progress dialog ---

    // The helper is asked in steps (the module texts, then each class met on the way), so
    // a receiver chain through a second class shows that no reading goes missing.
    void windowRunPlacesTheMarkersOfTheDirectRun() {
        QTemporaryDir dir;
        const QString project = dir.path() + "/demo.oop";
        // Holds the assignments that the design's own code leaves out: box in Boss and inner in
        // Holder, both needed to follow self.box.inner.run().
        write_file(dir.path() + "/src/work.py",
                   "class Worker:\n    def run(self):\n        return 1\n"
                   "class Idle:\n    def run(self):\n        return 0\n"
                   "class Holder:\n    def __init__(self):\n        self.inner = Worker()\n"
                   "class Boss:\n    def __init__(self):\n        self.box = Holder()\n");
        QStringList statuses;
        DesignScene scene([&](const QString& t) { statuses << t; }, ordered_json::object(), project);
        _build(scene,
               kWorkers +
                   "  Class|Holder\n  Class|Boss\n    Method|go|def go(self):\\n    self.box.inner.run()\n");
        // The run of Worker is A1, and go comes after Holder and Boss as A6. The direct run is
        // checked first so that the window run has a proven result to match.
        const QStringList direct{"go<A1", "go>A6", "run>A1"};
        scene.analyze_and_draw_connections();
        QCOMPARE(scene_marker_texts(scene), direct);

        // Takes the markers of the direct run away, so that those found at the end can only come
        // from the window run.
        scene.remove_all_datums();
        scene.analyze_connections_in_window();
        // The call has to return while the analysis still goes on; if it did the work itself,
        // nothing would be running by now.
        QVERIFY(scene.relation_analysis_running());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // The waiting macro keeps the event loop going, without which the answers could not be
        // delivered. The long limit leaves room for the helper's replies.
        QTRY_VERIFY_WITH_TIMEOUT(!scene.relation_analysis_running(), 15000);
        QCOMPARE(scene_marker_texts(scene), direct);
        QVERIFY2(statuses.isEmpty(), qPrintable(statuses.join("; ")));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Ended while the worker analyses or while the helper reads, by Cancel or by the scene
    // going away: the design, its markers and the status bar stay as they were, and the
    // answer that comes later finds nobody.
    void endingAWindowRunMidwayChangesNothing_data() {
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("ending");
        // The two loops give four rows, each ending paired with each place where the run can be
        // caught.
        for (const char* busy : {"worker", "helper"})
            for (const char* ending : {"cancel", "scene closed"})
                QTest::addRow("%s busy, %s", busy, ending) << QString(busy) << QString(ending);
    }
    void endingAWindowRunMidwayChangesNothing() {
        QFETCH(QString, busy);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        // Declared before the scene, whose callback holds it by reference, so it is still there
        // after the scene has gone.
        QStringList statuses;
        auto scene = std::make_unique<DesignScene>([&](const QString& t) { statuses << t; },
                                                   ordered_json::object(), dir.path() + "/demo.oop");
        _build(*scene, kTools + "Module|app\n  Function|go|def go():\\n    tally()\n");
        BaseItem* app = _by_title(*scene, "app");
        BaseItem* tally = _by_title(*scene, "tally");
        // Folding, the marker Z9 and the selection are three kinds of state that a run could
        // disturb; all are set before the copies below are taken.
        app->fold();
        // any run now draws other markers than these and says what it shows
        scene->_add_or_update_datum(app, "output", "Z9");
        tally->setSelected(true);
        const QByteArray records = ProjectWriter::text(*scene);
        const QStringList markers = scene_marker_texts(*scene);

        // Held only in the worker case, from before the run starts until after it has been ended.
        // The optional lets it go at a chosen moment and not at the end of the scope.
        std::optional<PoolBlocker> pool;
        if (busy == "worker") {
            pool.emplace();
        } else {
            // a helper that takes two seconds to come up
            const QString slow = dir.path() + "/slow-python";
            // The two seconds leave time to end the run before an answer can come. With exec the
            // shell gives way to Python, so the process that was started is the helper itself,
            // with its arguments passed on.
            write_file(slow, "#!/bin/sh\nsleep 2\nexec python3 \"$@\"\n");
            // A file written through QFile is not executable by default, and the script could not
            // be started as a program.
            QFile::setPermissions(slow, QFile::permissions(slow) | QFile::ExeOwner);
            // The next request has to start a new helper, or the slow script would not be used at
            // all.
            python_service().stop();
            get_settings().set("python_interpreter", slow);
        }
        scene->analyze_connections_in_window();
        // Set inside the condition awaited below, so it points to the dialog as soon as the wait
        // succeeds.
        QProgressDialog* progress = nullptr;
        // the helper case waits until the first step has handed the texts to the helper
        QTRY_VERIFY((progress = shown_progress("Datum Connections")) &&
                    (busy == "worker" || python_service().pending_count() > 0));
        if (ending == "cancel") {
            press_cancel(progress);
            QVERIFY(!scene->relation_analysis_running());
        } else {
            // The scene is destroyed with its run still open; from here on the pointer is null,
            // and the later checks ask for that.
            scene.reset();
        }
        // Asked without waiting: the cursor must be back by the time the ending returns, whereas
        // the dialog may take a few turns of the event loop to go.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QTRY_VERIFY(!shown_progress("Datum Connections"));

        // the late answer arrives
        pool.reset();
        // Waits until no request is open, so that the late answer has really come in before the
        // state is compared.
        QTRY_COMPARE_WITH_TIMEOUT(python_service().pending_count(), 0, 15000);
        // Gives events still queued behind that answer time to be delivered; a change caused by
        // them would otherwise be missed.
        QTest::qWait(50);
        QVERIFY2(statuses.isEmpty(), qPrintable(statuses.join("; ")));
        // With the scene closed, the status list is all that is left to check.
        if (scene) {
            QCOMPARE(ProjectWriter::text(*scene), records);
            QCOMPARE(scene_marker_texts(*scene), markers);
            QVERIFY(app->is_folded && tally->isSelected());
        }
        // cleanup() resets the setting but not the process, so the helper started through the slow
        // script is ended here.
        python_service().stop();
    }

private:
    // Builds the design in the scene, items in line order.
    static void _build(DesignScene& scene, const QString& text) {
        const auto items = design(text);
        std::vector<BaseItem*> built;
        // Parents come before their children in the text, so the entry for a parent is already
        // filled when a child asks for it.
        for (const RelationItem& item : items) {
            // The package path of an item is not passed on, so a scene built here sees a module by
            // its bare title.
            ordered_json r = {{"item_id", item.item_id.toStdString()},
                              {"item_type", item.item_type.toStdString()},
                              {"title", item.title.toStdString()},
                              {"code", item.code.toStdString()},
                              {"module_id", item.module_id.toStdString()}};
            BaseItem* parent = item.parent >= 0 ? built[size_t(item.parent)] : nullptr;
            // A top-level item gets no parent_id at all, not an empty one.
            if (parent)
                r["parent_id"] = parent->item_id().toStdString();
            built.push_back(scene.restore_item(r, parent));
            QVERIFY(built.back());
        }
    }
    // Takes the first match, so it suits only titles that occur once in the design; run in
    // kWorkers has two. A null result means no such item.
    static BaseItem* _by_title(const DesignScene& scene, const QString& title) {
        for (BaseItem* item : scene.code_items())
            if (item->title == title)
                return item;
        return nullptr;
    }
};

// The full main is needed here: scenes, the override cursor and the progress dialog all require a
// GUI application.
QTEST_MAIN(TestRelationAnalysis)
#include "tst_relation_analysis.moc"
