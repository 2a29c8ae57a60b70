// Merge, line mapping, signature report and inheritance marking.
//
// Golden cases: tests/data/<case>/design.json (a list of module tree records) beside
// expected_doc/<module>.py and expected_nodoc/<module>.py. After a deliberate change
// of the merged layout, regenerate the expected files and review the diff:
//   QUORVIN_REGENERATE_GOLDEN=1 <build-dir>/bin/tst_merge mergedFilesMatchGoldenFiles
//   git diff tests/data
#include "ScriptedDialogs.h"

#include "codegen/CodeNode.h"
#include "codegen/CompileCheck.h"
#include "codegen/CompileQueue.h"
#include "codegen/InheritanceTable.h"
#include "codegen/LineMapper.h"
#include "codegen/Merge.h"
#include "codegen/MergeDryRun.h"
#include "codegen/MergeRecord.h"
#include "codegen/ProjectPaths.h"
#include "codegen/SignatureReport.h"
#include "python/PythonService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using nlohmann::ordered_json;

namespace {

// Builds a record without parent_id: the tree comes from the children lists of the nodes, and the
// flat-record test adds the parents itself.
ordered_json record(const QString& id, const QString& kind, const QString& title, const QString& code) {
    return ordered_json{{"item_id", id.toStdString()},
                        {"created_at", "Sunday | 15 December 2024 | 06:00:00"},
                        {"author", "Ada"},
                        {"item_type", kind.toStdString()},
                        {"title", title.toStdString()},
                        {"revision", "1.0"},
                        {"docstring", ""},
                        {"code", code.toStdString()},
                        {"item_suppress", false},
                        {"item_modifire", ""}};
}

// Builds a node together with its subtree, so a design can be written as one nested expression.
CodeNode node(const QString& id, const QString& kind, const QString& title, const QString& code,
              std::vector<CodeNode> children = {}) {
    return CodeNode{record(id, kind, title, code), std::move(children)};
}

// Gives an empty list when the file cannot be opened, which is why tests check the size before
// relying on it; a file that is not valid JSON throws.
std::vector<CodeNode> load_design(const QString& case_name) {
    QFile f(QStringLiteral(QUORVIN_TEST_DATA "/%1/design.json").arg(case_name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const ordered_json list = ordered_json::parse(f.readAll().toStdString());
    std::vector<CodeNode> modules;
    for (const ordered_json& tree : list)
        modules.push_back(CodeNode::from_tree_record(tree));
    return modules;
}

// A missing file gives a marker text with its path instead of an empty string, so it cannot pass
// for an empty file and the failure message names it.
QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                       : QStringLiteral("<missing %1>").arg(path);
}

// A QVERIFY that fails in here records the failure but leaves only this helper; the calling test
// runs on. The file is closed when the helper ends, so its content is on disk for the next step.
void write(const QString& path, const QString& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The lines around the first difference, for a readable failure.
QString diff(const QString& expected, const QString& actual) {
    const QStringList e = expected.split('\n'), a = actual.split('\n');
    // Stops at the first differing line or at the end of the shorter text, so a text that merely
    // goes on longer differs at its first extra line.
    qsizetype i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i])
        ++i;
    QString out = QStringLiteral("first difference at line %1\n").arg(i + 1);
    for (qsizetype k = std::max<qsizetype>(0, i - 2); k < i + 4; ++k) {
        if (k < e.size())
            out += QStringLiteral("- %1| %2\n").arg(k + 1).arg(e[k]);
        if (k < a.size())
            out += QStringLiteral("+ %1| %2\n").arg(k + 1).arg(a[k]);
    }
    return out;
}

// The same text as created_at in record(); the documentation header lines of the layout example
// repeat it.
const QString kStamp = QStringLiteral("Sunday | 15 December 2024 | 06:00:00");

} // namespace

// The tests run a Merge over a list of module nodes. Its constructor does the whole merge and
// writes the files, and the object then holds results, boxes and statistics to look at. A compile
// check is a separate step that a test hands to the merge with apply_check. Most tests that
// compile use the shared python_service() and skip themselves when no Python can be reached.
class TestMerge : public QObject {
    Q_OBJECT
private slots:
    // Keeps standard locations apart from those of the user running the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void layoutExampleLineByLine_data();
    void layoutExampleLineByLine();
    void mergedFilesMatchGoldenFiles_data();
    void mergedFilesMatchGoldenFiles();
    void everyMergedFileCompiles_data();
    void everyMergedFileCompiles();
    void documentationBlocksHoldTheirTextExactly();
    void compileFailureNamesTheItemAndItsLine();
    void earlyUseFailsNamingBothItemsAndTheWayOut();
    void checkSpreadOverHelpersEqualsOneRequest();
    void compileRequestWrittenFromTheTextsHoldsTheRequest();
    void helperThatCannotStartFailsTheWholeCheck();
    void statisticsClaimSuccessOnlyWhenEverythingCompiled();
    void docstringLinesAreNeverSignatures();
    void nestedClassesFirstAndSuppressedSubtreesLeftOut();
    void duplicateModulesWriteNothing();
    void textsOnSeveralThreadsMatchOneThread_data();
    void textsOnSeveralThreadsMatchOneThread();
    void sourceFolderIsMadeWithTheFirstFile_data();
    void sourceFolderIsMadeWithTheFirstFile();
    void itemWithoutSignatureCancelsOnlyItsModule();
    void moduleWithoutCodeWritesNoFile();
    void unsafeModuleTitlesWriteNothingOutside_data();
    void unsafeModuleTitlesWriteNothingOutside();
    void symlinkedModuleFileIsRefused();
    void ownFilesOfTheMergeAreNeverWrittenThroughLinks_data();
    void ownFilesOfTheMergeAreNeverWrittenThroughLinks();
    void handEditsAreKeptAsBackups();
    void fileHoldingTheMergedBytesIsLeftAsItIs();
    void statisticsCountEachItemOnceInKindOrder();
    void boxesAreShownThroughTheDialogInterface();
    void snapshotFromFlatRecordsKeepsListOrder();
    void sourceFolderFollowsTheProjectLayout();
    void lineNumbersPointAtSignatures();
    void lineNumbersOfSameNamesAndMissingNames();
    void membersAfterANestedClassKeepTheirClassLines();
    void missingModuleFileKeepsOldNumbers();
    void signatureDetection_data();
    void signatureDetection();
    void reportListsSignaturesAndTheEntryPoint();
    void reportNeedsDoubleQuotedMainCheck();
    void reportStatusWhenFileIsMissing();
    void inheritanceMarksParentsWithKeywordArguments();
    void inheritanceUsesParserFallbackAndClearsStaleParents();
};

void TestMerge::layoutExampleLineByLine_data() {
    QTest::addColumn<bool>("doc");
    QTest::addColumn<QStringList>("lines");
    // Header line of the three items with revision 1.0; it is used behind their own indentation,
    // while the module has revision 2.1 and is written out.
    const QString a = QStringLiteral("|| Item Author : Ada || Item Revision : 1.0");
    QTest::newRow("with docstrings") << true
                                     << QStringList{"",
                                                    "'''",
                                                    "|| Item ID : a00001 || Created at : " + kStamp,
                                                    "|| Item Author : Ada || Item Revision : 2.1",
                                                    "Shapes of the plane.",
                                                    "",
                                                    "'''",
                                                    "import os",
                                                    "",
                                                    "",
                                                    "def area(r):",
                                                    "",
                                                    "    '''",
                                                    "    || Item ID : a00002 || Created at : " + kStamp,
                                                    "    " + a,
                                                    "",
                                                    "    '''",
                                                    "    return r * r",
                                                    "",
                                                    "class Circle:",
                                                    "",
                                                    "    '''",
                                                    "    || Item ID : a00003 || Created at : " + kStamp,
                                                    "    " + a,
                                                    "",
                                                    "    '''",
                                                    "    radius = 1",
                                                    "",
                                                    "    def grow(self):",
                                                    "",
                                                    "        '''",
                                                    "        || Item ID : a00004 || Created at : " + kStamp,
                                                    "        " + a,
                                                    "",
                                                    "        '''",
                                                    "        self.radius += 1"};
    QTest::newRow("without docstrings") << false
                                        << QStringList{"import os",
                                                       "",
                                                       "",
                                                       "def area(r):",
                                                       "    return r * r",
                                                       "",
                                                       "class Circle:",
                                                       "    radius = 1",
                                                       "",
                                                       "    def grow(self):",
                                                       "        self.radius += 1"};
}

void TestMerge::layoutExampleLineByLine() {
    QFETCH(bool, doc);
    QFETCH(QStringList, lines);
    // Stands in for the real message boxes and records them, so the check below can tell that the
    // merge itself opened none.
    ScriptedDialogs boxes;
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design("merge_layout");
    QCOMPARE(design.size(), size_t(1));
    const Merge merge(CodeNode::pointers(design), dir.path(), doc);
    const QStringList written = read(dir.filePath("shapes.py")).split('\n');
    for (qsizetype i = 0; i < std::max(written.size(), lines.size()); ++i)
        QCOMPARE(QStringLiteral("%1| %2").arg(i + 1).arg(written.value(i, "<none>")),
                 QStringLiteral("%1| %2").arg(i + 1).arg(lines.value(i, "<none>")));
    // The text built without writing must equal the file, so callers can use module_text as a
    // preview of what a merge writes.
    QCOMPARE(Merge::module_text(design[0], doc), read(dir.filePath("shapes.py")));
    QVERIFY(boxes.boxes.isEmpty()); // the merge reports as data; the caller shows the boxes
    // The statistics box comes last, behind any error boxes; other tests rely on that when they
    // take the first or last box.
    QCOMPARE(merge.boxes().back().title, QString("Merge Statistics"));
}

void TestMerge::mergedFilesMatchGoldenFiles_data() {
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<bool>("doc");
    for (const char* c : {"merge_layout", "merge_order", "merge_mends"}) {
        QTest::addRow("%s with docstrings", c) << QString(c) << true;
        QTest::addRow("%s without docstrings", c) << QString(c) << false;
    }
}

// Merges a whole design and compares each module file with the stored one of the same title and
// mode.
void TestMerge::mergedFilesMatchGoldenFiles() {
    QFETCH(QString, case_name);
    QFETCH(bool, doc);
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design(case_name);
    QVERIFY(!design.empty());
    const Merge merge(CodeNode::pointers(design), dir.path(), doc);
    const QString expected_dir =
        QStringLiteral(QUORVIN_TEST_DATA "/%1/%2").arg(case_name, doc ? "expected_doc" : "expected_nodoc");
    // With the variable set, the test stores the current output as the expected files and compares
    // nothing, so it then passes whatever the merge wrote.
    const bool regenerate = qEnvironmentVariableIsSet("QUORVIN_REGENERATE_GOLDEN");
    // Opening a file for writing does not create its folder, so that has to exist first.
    if (regenerate)
        QDir().mkpath(expected_dir);
    for (const CodeNode& module : design) {
        const QString name = module.title() + ".py";
        const QString actual = read(dir.filePath(name));
        if (regenerate) {
            write(expected_dir + "/" + name, actual);
            continue;
        }
        const QString expected = read(expected_dir + "/" + name);
        // The difference is only worked out on a mismatch; QFAIL ends the row, so modules after
        // the first differing one are not compared.
        if (actual != expected)
            QFAIL(qPrintable(name + ": " + diff(expected, actual)));
    }
}

// Every module of the golden designs, merged in both modes, compiles with Python's
// compile(); the mends case holds the ways of writing Python that once did not.
void TestMerge::everyMergedFileCompiles_data() {
    // One row for each module and mode, so a failure names the module and the others are still
    // compiled.
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<int>("module");
    QTest::addColumn<bool>("doc");
    for (const char* c : {"merge_layout", "merge_order", "merge_mends"}) {
        const std::vector<CodeNode> design = load_design(c);
        for (size_t i = 0; i < design.size(); ++i)
            for (bool doc : {true, false})
                QTest::addRow("%s %s %s", c, qPrintable(design[i].title()),
                              doc ? "with docstrings" : "without")
                    << QString(c) << int(i) << doc;
    }
}

void TestMerge::everyMergedFileCompiles() {
    QFETCH(QString, case_name);
    QFETCH(int, module);
    QFETCH(bool, doc);
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design(case_name);
    // Only the row's module is merged. The pointers lead into a temporary list that ends with this
    // statement, so the lines below read what the merge keeps in its results and not the nodes.
    const Merge merge(CodeNode::pointers({design[size_t(module)]}), dir.path(), doc);
    const MergedModule& result = merge.results().front();
    QVERIFY(result.written);
    // The text is read back from disk, so what gets compiled is the file as written; the layout
    // lets a problem be traced to its item.
    const CompileCheck check =
        CompileCheck::run({{result.title, result.path, read(result.path), result.layout}}, python_service());
    if (!check.ran())
        QSKIP(qPrintable("no Python to compile with: " + check.unavailable));
    // Makes sure the file was really compiled; otherwise an empty problem list would prove
    // nothing.
    QCOMPARE(check.checked, 1);
    for (const CompileProblem& p : check.problems)
        QFAIL(qPrintable(CompileCheck::cli_line(p)));
}

// The documentation block of an item is its __doc__: quotes and backslashes arrive as written.
void TestMerge::documentationBlocksHoldTheirTextExactly() {
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design("merge_mends");
    const Merge merge(CodeNode::pointers(design), dir.path(), true);
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is needed to read the docstrings");
    // ast.get_docstring reads the file without running it
    const char* script = "import ast, json, sys\n"
                         "tree = ast.parse(open(sys.argv[1], encoding='utf-8').read())\n"
                         "docs = {'': ast.get_docstring(tree, clean=False)}\n"
                         "for node in ast.walk(tree):\n"
                         "    if isinstance(node, (ast.FunctionDef, ast.ClassDef)):\n"
                         "        docs[node.name] = ast.get_docstring(node, clean=False)\n"
                         "print(json.dumps(docs))\n";
    QProcess p;
    // The arguments go to the process as a list without a shell, so the script and the path need
    // no quoting.
    p.start(python, {"-c", script, dir.filePath("docstrings.py")});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const auto docs = nlohmann::json::parse(p.readAllStandardOutput().toStdString());
    // An item without a docstring comes back as null, and reading that as a string throws, so the
    // test cannot take a missing block for an empty one.
    const auto doc_of = [&docs](const char* name) {
        return QString::fromStdString(docs[name].get<std::string>());
    };
    // The index belongs to the order in design.json: it must point at the module that was written
    // as docstrings.py. Its children are then also taken by position.
    const CodeNode& module = design[3];
    QVERIFY(doc_of("").contains(module.text("docstring")));
    QVERIFY(doc_of("pattern").contains(module.children[0].text("docstring")));
    QVERIFY(doc_of("Both").contains(module.children[1].text("docstring")));
    // The header line holds a quote and a backslash too, so escaping has to cover the record
    // fields and not just the docstring.
    QVERIFY(doc_of("Both").contains("|| Item Author : O'Neil \\ Co ||"));
}

// A syntax error must be traced from the line in the merged file back to the item and to the line
// within that item's own code.
void TestMerge::compileFailureNamesTheItemAndItsLine() {
    QTemporaryDir dir;
    // The last line of area opens a bracket that is never closed. The item after it is sound,
    // which shows that the blame does not slip to the code that follows.
    const std::vector<CodeNode> modules{
        node("a00001", "Module", "app", "import os",
             {node("a00002", "Class", "Shape", "class Shape:\n    sides = 0",
                   {node("a00003", "Method", "area", "def area(self):\n    w = 2\n    return (w *\n"),
                    node("a00004", "Method", "fine", "def fine(self):\n    return 1")})})};
    // Documentation blocks move the file line, but the line within the item has to stay 3 in both
    // modes.
    for (bool doc : {true, false}) {
        const Merge merge(CodeNode::pointers(modules), dir.path(), doc);
        const MergedModule& m = merge.results().front();
        const CompileCheck check = CompileCheck::run({{m.title, m.path, m.text, m.layout}}, python_service());
        if (!check.ran())
            QSKIP(qPrintable("no Python to compile with: " + check.unavailable));
        QVERIFY(check.failed());
        QCOMPARE(check.problems.size(), size_t(1));
        const CompileProblem& p = check.problems.front();
        QCOMPARE(p.item.item_id, QString("a00003"));
        QCOMPARE(p.item.code_line, 3); // the line that opens the bracket
        // File lines count from 1 and list positions from 0. The text has eight blanks, four from
        // the method's own code and four added for its place in the class.
        QCOMPARE(read(m.path).split('\n').value(p.line - 1), QString("        return (w *"));
        QCOMPARE(
            CompileCheck::cli_line(p),
            QString("%1:%2: item area: '(' was never closed (line 3 of its code)").arg(m.path).arg(p.line));
    }
}

// The file compiles, yet importing it fails: functions are written before classes, and the
// annotation of total asks for Shape when the def statement runs, before the class exists.
void TestMerge::earlyUseFailsNamingBothItemsAndTheWayOut() {
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{
        node("a00001", "Module", "geometry", "import math",
             {node("a00002", "Function", "total", "def total(shapes: list[Shape]):\n    return len(shapes)"),
              node("a00003", "Class", "Shape", "class Shape:\n    sides = 0")})};
    const Merge merge(CodeNode::pointers(modules), dir.path(), false);
    const MergedModule& m = merge.results().front();
    const CompileCheck check = CompileCheck::run({{m.title, m.path, m.text, m.layout}}, python_service());
    if (!check.ran())
        QSKIP(qPrintable("no Python to compile with: " + check.unavailable));
    QVERIFY(check.failed());
    QCOMPARE(check.problems.size(), size_t(1));
    const CompileProblem& p = check.problems.front();
    // Tells a failure on import from a syntax error. Such a problem names two items, the one using
    // the name and the one defining it, so the message can propose an order.
    QVERIFY(p.on_import);
    QCOMPARE(p.item.title, QString("total"));
    QCOMPARE(p.definer.title, QString("Shape"));
    QCOMPARE(p.message, QString("importing the module fails with NameError: Shape is used in an annotation before "
                                "item Shape defines it (functions are written before classes); move total after "
                                "Shape, write the annotation as a string (\"Shape\") or add \"from __future__ "
                                "import annotations\" to the module's code"));
}

namespace {
// Enough module texts for several batches: a failure in the first and in the last one, an
// early use between them.
std::vector<CompileCheck::File> many_files(const QString& folder) {
    std::vector<CompileCheck::File> files;
    for (int m = 0; m < 40; ++m) {
        // File 20 compiles but uses Later before its definition, so its problem belongs to the
        // import and not to the syntax.
        QString text = m == 20 ? "def f(x: Later):\n    pass\nclass Later:\n    pass\n" : "import math\n";
        // Two hundred functions make each text long enough to fill batches. One arg() call
        // replaces both places, so f = 3 gives the function f3 with the factor 3.
        for (int f = 0; f < 200; ++f)
            text += QString("\ndef f%1(a, b=2):\n    total = a + b * %1\n    return total\n").arg(f);
        if (m == 1 || m == 38)
            text += "def broken(:\n    pass\n";
        const QString title = QString("m%1").arg(m);
        // With an empty layout, problems cannot be tied to items, which these tests do not need.
        files.push_back({title, folder + "/" + title + ".py", text, ModuleLayout()});
    }
    return files;
}
} // namespace

void TestMerge::compileRequestWrittenFromTheTextsHoldsTheRequest() {
    // The texts hold what is hard to write as JSON by hand: accents, a character outside the basic
    // plane, tab, backslash, quote, a lone surrogate and a NUL. The length 9 is given because a
    // NUL would otherwise end the last text after seven characters.
    const std::vector<CompileCheck::File> files{
        {"a", "/src/a.py", QString::fromUtf8("name = 'caf\xc3\xa9 \xf0\x9f\x93\x81'\n\tx = \"\\\"\n"), {}},
        {"b", "/src/b \xc3\xa9.py", "# -*- coding: latin-1 -*-\nname = 'caf\u00e9'\n", {}},
        {"c", "/src/c.py", QString::fromUtf16(u"x = '\xd800'\0\n", 9), {}}};
    // Both sides are compared as dumped JSON, so the hand-written request may differ in spacing
    // and in the choice of escapes but not in content.
    QCOMPARE(QByteArray::fromStdString(nlohmann::json::parse(CompileCheck::request_text(files)).dump()),
             QByteArray::fromStdString(CompileCheck::request(files).dump()));
}

// Checks the same files once in a single request and once spread over three helpers, and demands
// the same problems in the same order.
void TestMerge::checkSpreadOverHelpersEqualsOneRequest() {
    QTemporaryDir dir;
    const std::vector<CompileCheck::File> files = many_files(dir.path());
    const PythonService::Reply reply =
        python_service().call("compile_files", CompileCheck::request(files), 30000);
    // The reply to the single request also shows whether Python is there at all, so the test is
    // skipped before any queue is made.
    if (!reply.ok)
        QSKIP(qPrintable("no Python to compile with: " + reply.error));
    const CompileCheck one = CompileCheck::from_reply(files, reply.result);
    // Declared before the queue, so they outlive it: local objects are destroyed in reverse order
    // and the queue holds pointers to them.
    PythonService second, third;
    CompileQueue queue({&python_service(), &second, &third});
    for (const CompileCheck::File& f : files)
        queue.add(f);
    // Called after the last file was added; its result covers all files of all helpers.
    const CompileCheck spread = queue.finish();
    QVERIFY(second.is_running() && third.is_running()); // the work was shared
    QVERIFY(spread.ran());
    QCOMPARE(spread.checked, 40);
    // Files 1, 20 and 38 each give one problem. The result follows the order of the files, which
    // makes the second one the early use checked at the end.
    QCOMPARE(spread.problems.size(), size_t(3));
    QCOMPARE(spread.problems.size(), one.problems.size());
    for (size_t i = 0; i < one.problems.size(); ++i)
        QCOMPARE(CompileCheck::cli_line(spread.problems[i]), CompileCheck::cli_line(one.problems[i]));
    QVERIFY(spread.problems[1].on_import);
}

// One working helper is not enough: if another cannot start, some files would stay unchecked, so
// the whole result counts as not run instead of reporting a part.
void TestMerge::helperThatCannotStartFailsTheWholeCheck() {
    QTemporaryDir dir;
    PythonService missing;
    // The path leads to no file in the empty folder, so this helper fails while the shared one is
    // usable.
    missing.set_script_path(dir.filePath("absent.py"));
    CompileQueue queue({&python_service(), &missing});
    for (const CompileCheck::File& f : many_files(dir.path()))
        queue.add(f);
    const CompileCheck check = queue.finish();
    QVERIFY(!check.ran());
    QCOMPARE(check.unavailable, "the Python helper is missing: " + dir.filePath("absent.py"));
}

void TestMerge::statisticsClaimSuccessOnlyWhenEverythingCompiled() {
    QTemporaryDir dir;
    // The title my-tools is a valid file name but not a Python name, so its module is written with
    // a warning. The other module is refused because its function has no signature.
    const std::vector<CodeNode> modules{node("a00001", "Module", "my-tools", "import os"),
                                        node("b00001", "Module", "broken", "import re",
                                             {node("b00002", "Function", "f", "no signature here")})};
    Merge merge(CodeNode::pointers(modules), dir.path(), true);
    // As long as no check was applied the headline is the one for success; the refused module
    // shows in not_merged().
    QVERIFY(merge.statistics_text().contains("✅ Merge Completed Successfully"));
    QCOMPARE(merge.not_merged(), QStringList{"broken"});
    CompileCheck failed;
    CompileProblem problem{
        "my-tools", dir.filePath("my-tools.py"), 3, {"a00001", "my-tools", "Module", 1}, "invalid syntax"};
    failed.problems.push_back(problem);
    // Changes the merge afterwards: headline, problem list and the type of the last box all follow
    // the result of the check.
    merge.apply_check(failed);
    QCOMPARE(merge.boxes().back().type, QString("error"));
    const QString text = merge.statistics_text();
    QVERIFY(!text.contains("Successfully"));
    QVERIFY(text.contains("❌ Merge Completed With Errors"));
    QVERIFY(text.contains("<b>❌ Modules Not Merged:</b><br>\n        • broken<br>"));
    // The list gives the file name without its folder, while cli_line prints the full path.
    QVERIFY(text.contains("• my-tools.py:3: item my-tools (line 1 of its code): invalid syntax<br>"));
    QVERIFY(
        text.contains("• Module my-tools: the title holds &quot;-&quot;, which a Python name cannot hold, so "
                      "the other modules cannot import it<br>"));

    const Merge clean(CodeNode::pointers({modules[0]}), dir.path(), true);
    // A copy, because apply_check changes the object and the original is const.
    Merge unchecked = clean;
    // A check that could not run is neither success nor error: the box turns into a warning and
    // the text gives the reason.
    unchecked.apply_check(CompileCheck::not_run("Python 3 was not found on the search path"));
    QCOMPARE(unchecked.boxes().back().type, QString("warning"));
    QVERIFY(unchecked.statistics_text().contains("⚠️ Merge Completed, Not Checked"));
    QVERIFY(unchecked.statistics_text().contains(
        "The merged files were not compiled: Python 3 was not found on the search path.<br>"));
}

void TestMerge::docstringLinesAreNeverSignatures() {
    QTemporaryDir dir;
    std::vector<CodeNode> modules{
        node("a00001", "Module", "family", "import os",
             {node("a00002", "Function", "helper", "def helper():\n    return 1"),
              node("a00003", "Class", "A", "class A:\n    x = 1",
                   {node("a00004", "Method", "run", "def run(self):\n    return 2")}),
              node("a00005", "Class", "B", "class B(A):\n    y = 2")})};
    // Decoys: these lines look like signatures but stand inside documentation blocks. The module's
    // block comes before the real code, so a plain search from the top would stop at them.
    modules[0].record["docstring"] = "class A is the parent\ndef helper() is a tool";
    // Class B gets the same kind of decoy, with a method name that really belongs to class A.
    modules[0].children[2].record["docstring"] = "class A is the parent\ndef run(self) as well";
    const Merge merge(CodeNode::pointers(modules), dir.path(), true);
    const QHash<QString, int> lines =
        LineMapper::update_line_numbers_after_merge(CodeNode::pointers(modules), dir.path());
    const QStringList file = read(dir.filePath("family.py")).split('\n');
    // Compares whole lines, so "class A is the parent" cannot match "class A:". The result counts
    // from 1 and is 0 if the line is missing.
    const auto line_of = [&file](const QString& text) { return int(file.indexOf(text)) + 1; };
    QCOMPARE(lines.value("a00002"), line_of("def helper():"));
    QCOMPARE(lines.value("a00003"), line_of("class A:"));
    QCOMPARE(lines.value("a00004"), line_of("    def run(self):"));
    QCOMPARE(lines.value("a00005"), line_of("class B(A):"));
}

// Checks the order in which a class and its nested classes are written, and that a suppressed item
// takes everything below it along.
void TestMerge::nestedClassesFirstAndSuppressedSubtreesLeftOut() {
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design("merge_order");
    const Merge merge(CodeNode::pointers(design), dir.path(), false);
    const QString text = read(dir.filePath("zoo.py"));
    // Functions, then the class with its nested classes before its own members, then
    // the entry point; members keep their sibling order.
    const QStringList order{"async def fetch(url):",
                            "def helper(a,",
                            "class Pen(Base):",
                            "    class Gate:",
                            "        def swing(self):",
                            "    class Skipped:", // a Mixin under the class is a nested class too
                            "    def feed(self, food):",
                            "    def count(self) -> int:",
                            "    def __len__(self):",
                            "if __name__ == \"__main__\":"};
    // A text that is not found gives -1, which is not greater than the start value either, so the
    // loop fails for a missing line as well as for one in the wrong place. Only first occurrences
    // are looked at.
    qsizetype at = -1;
    for (const QString& line : order) {
        const qsizetype next = text.indexOf(line);
        QVERIFY2(next > at, qPrintable(line));
        at = next;
    }
    for (const char* absent : {"hidden", "Gone", "never"})
        QVERIFY2(!text.contains(absent), absent);
    // Statistics count the items met while writing, not those in the design.
    QCOMPARE(merge.statistics().value("Method"), 2); // feed and swing; the suppressed one is never reached
}

// Two modules with one title would write to the same file, so the whole run stops, and even util,
// whose title is unique, is not written.
void TestMerge::duplicateModulesWriteNothing() {
    QTemporaryDir dir;
    // The third module is of the kind Test Module, which shares the same names with ordinary
    // modules.
    const std::vector<CodeNode> modules{node("a00001", "Module", "app", "import os"),
                                        node("a00002", "Module", "util", "import re"),
                                        node("a00003", "Test Module", "app", "import unittest")};
    const Merge merge(CodeNode::pointers(modules), dir.path(), true);
    // Hidden files are listed too, so this also rules out the record file of the merge.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    QCOMPARE(merge.boxes().size(), size_t(2));
    QCOMPARE(merge.boxes()[0].type, QString("error"));
    QCOMPARE(merge.boxes()[0].title, QString("Duplicate Module"));
    QCOMPARE(merge.boxes()[0].text, QString("Module ['app'] is/are not Unique"));
    QVERIFY(merge.boxes()[1].text.contains("• Files Created: 0<br>"));
    QCOMPARE(merge.statistics().value("modules_processed"), 0);
    // The repeated title appears once, and util counts as not merged too.
    QCOMPARE(merge.not_merged(), (QStringList{"app", "util"})); // each module once
    // A title met three times is still named once, and titles that occur once are left out.
    QCOMPARE(Merge::find_duplicates({"b", "a", "b", "a", "b", "c"}), (QStringList{"b", "a"}));
}

namespace {
// Takes the node by value, so the caller's module keeps its old title.
CodeNode retitled(CodeNode module, const QString& title) {
    module.record["title"] = title.toStdString();
    return module;
}

// Designs of many modules, so that several threads build texts at once.
std::vector<CodeNode> threaded_design(const QString& name) {
    std::vector<CodeNode> modules;
    if (name == "golden") {
        // Four copies of each module give the threads enough work. The copy number in the title,
        // as in shapes_0 and shapes_1, is needed because equal titles would stop the whole merge.
        for (int copy = 0; copy < 4; ++copy)
            for (const char* c : {"merge_layout", "merge_order", "merge_mends"})
                for (const CodeNode& m : load_design(c))
                    modules.push_back(retitled(m, QString("%1_%2").arg(m.title()).arg(copy)));
        return modules;
    }
    for (int i = 0; i < 30; ++i) {
        // Pads the number to five digits, so module 7 has the id m00007 and its function m00007f.
        const QString id = QString("m%1").arg(i, 5, 10, QChar('0'));
        const QString fn = QString("def f%1(a):\n    return a * %1").arg(i);
        CodeNode module =
            node(id, "Module", QString("mod%1").arg(i), "import os", {node(id + "f", "Function", "f", fn)});
        // The remainder picks the kind of trouble, so each kind occurs five times among the 30
        // modules, spread between plain ones with remainder 0.
        switch (i % 6) {
        case 1: // an item without signature refuses its module
            module.children.push_back(node(id + "x", "Function", "odd", "x = 1"));
            break;
        case 2: // a NUL character refuses its module
            module.children.push_back(node(id + "n", "Function", "nul", ""));
            // The length 23 is needed: without it the string would end at the NUL character, which
            // is the very thing this case is about.
            module.children.back().record["code"] = std::string("def n():\n    return '\0'", 23);
            break;
        case 3:
            // A title that leads out of the source folder and is refused for that.
            module.record["title"] = "../up" + std::to_string(i);
            break;
        case 4:
            // A module without code writes no file and is not reported as an error.
            module.record["code"] = "";
            break;
        case 5:
            module.record["title"] = std::to_string(i) + "fast"; // a title Python cannot import
            break;
        }
        // The id is that of the function in module 0.
        if (i == 7) // an item met again in a later module is counted once
            module.children.push_back(node("m00000f", "Function", "again", "def again():\n    pass"));
        modules.push_back(std::move(module));
    }
    // Module 9 takes the title of module 2, so the merge finds a repeated title and writes
    // nothing.
    if (name == "duplicates")
        modules[9] = retitled(modules[9], "mod2");
    return modules;
}

QStringList box_lines(const std::vector<MergeBox>& boxes, const QString& folder) {
    QStringList lines;
    // Each run has its own temporary folder, so its path is replaced before the texts can be
    // compared. The copy is needed because replace() changes the string it is called on.
    for (const MergeBox& b : boxes)
        lines << b.type + " | " + b.title + " | " + QString(b.text).replace(folder, "<folder>");
    return lines;
}

QStringList layout_lines(const ModuleLayout& layout) {
    QStringList lines;
    // Layout lines count from 1 to line_count() inclusive, like the lines of the merged file.
    for (int l = 1; l <= layout.line_count(); ++l) {
        const ModuleLayout::Origin o = layout.origin(l);
        lines << QString("%1 %2 %3").arg(o.item_id, o.kind).arg(o.code_line);
    }
    return lines;
}

// Everything a merge run reports and writes, with its folder left out.
QStringList merge_record(const std::vector<const CodeNode*>& modules, bool doc, int threads) {
    QTemporaryDir dir;
    QStringList written;
    // The callback keeps the text, the layout and the order in which modules are handed over, so a
    // run that delivers them out of order gives another record.
    const Merge merge(
        modules, dir.path(), doc,
        [&written](const MergedModule& m, const CodeNode& module) {
            written << m.title + " " + module.item_id() + "\n" + m.text + "\n" +
                           layout_lines(m.layout).join(',');
        },
        threads);
    QStringList record = box_lines(merge.boxes(), dir.path());
    record << written;
    for (const MergedModule& m : merge.results())
        record << QString("%1 %2 %3 %4")
                      .arg(m.title, QString(m.path).replace(dir.path(), "<folder>"))
                      .arg(m.written)
                      .arg(m.refused);
    // Counts go into the record as well, because items counted on several threads must add up to
    // the same numbers.
    for (const auto& [key, count] : merge.statistics().asKeyValueRange())
        record << QString("%1=%2").arg(key).arg(count);
    record << merge.not_merged() << merge.title_warnings();
    const QDir folder(dir.path());
    // Includes hidden files, so the record of the merge is compared along with the modules, and
    // sorts by name to keep the list steady.
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        record << file + "\n" + read(folder.filePath(file));
    return record;
}

// The same kind of record for a dry run: first the texts in the order they arrive, then the
// refusals and the warnings about titles.
QStringList dry_run_record(const std::vector<const CodeNode*>& modules, bool doc, int threads) {
    QStringList record;
    const MergeDryRun dry(
        modules, "/project/src", doc,
        [&record](CompileCheck::File f) {
            record << f.module + " " + f.path + "\n" + f.text + "\n" + layout_lines(f.layout).join(',');
        },
        threads);
    record << box_lines(dry.refusals, "/project/src") << dry.title_warnings;
    return record;
}
} // namespace

// Texts built on several threads reach the files, the callbacks and the boxes exactly
// as on one, in module order, refusals included.
void TestMerge::textsOnSeveralThreadsMatchOneThread_data() {
    QTest::addColumn<QString>("design");
    QTest::addColumn<bool>("doc");
    for (const char* d : {"golden", "refusals", "duplicates"}) {
        QTest::addRow("%s with docstrings", d) << QString(d) << true;
        QTest::addRow("%s without docstrings", d) << QString(d) << false;
    }
}

void TestMerge::textsOnSeveralThreadsMatchOneThread() {
    QFETCH(QString, design);
    QFETCH(bool, doc);
    // The pointer list below leads into these nodes, so they have to stay alive and in place for
    // all the runs.
    const std::vector<CodeNode> nodes = threaded_design(design);
    std::vector<const CodeNode*> modules = CodeNode::pointers(nodes);
    // gaps in the list are passed over, even one longer than the threads run ahead
    modules.insert(modules.begin() + 3, 25, nullptr);
    // One thread gives the reference that every other count is measured against.
    const QStringList one = merge_record(modules, doc, 1);
    // Guards against two nearly empty records that agree without proving anything, also for the
    // design that writes no file.
    QVERIFY(one.size() > 30);
    for (int threads : {2, 5}) {
        const QStringList several = merge_record(modules, doc, threads);
        QCOMPARE(several.size(), one.size());
        // Compares entry by entry, because the entries hold whole files and the line difference is
        // far easier to read than two long texts.
        for (qsizetype i = 0; i < one.size(); ++i)
            if (several[i] != one[i])
                QFAIL(qPrintable(QString("merge on %1 threads, entry %2: ").arg(threads).arg(i) +
                                 diff(one[i], several[i])));
        QCOMPARE(dry_run_record(modules, doc, threads), dry_run_record(modules, doc, 1));
    }
}

// A run that writes nothing leaves no folder behind; the first file makes every
// folder on the way.
void TestMerge::sourceFolderIsMadeWithTheFirstFile_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("made");
    QTest::newRow("item without signature") << "x = 1"
                                            << "app" << false;
    QTest::newRow("refused title") << "def f():\n    pass"
                                   << "../app" << false;
    QTest::newRow("module written") << "def f():\n    pass"
                                    << "app" << true;
}

void TestMerge::sourceFolderIsMadeWithTheFirstFile() {
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(bool, made);
    QTemporaryDir dir;
    // Three folders are missing on the way, so the first one tells whether any was made.
    const QString src = dir.filePath("project/nested/src");
    const std::vector<CodeNode> modules{
        node("e00001", "Module", "empty", ""),
        node("a00001", "Module", title, "import os", {node("a00002", "Function", "f", code)})};
    const Merge merge(CodeNode::pointers(modules), src, true);
    QCOMPARE(QFileInfo::exists(dir.filePath("project")), made);
    QCOMPARE(QFileInfo::exists(src + "/app.py"), made);
    // Refusing an item or a title does not count as a failure, so the number stays 0 in every row.
    QCOMPARE(merge.failures(), 0);
}

// The class Shape has no class line, which refuses its module although the method inside is sound.
// The next module is merged as if nothing had happened.
void TestMerge::itemWithoutSignatureCancelsOnlyItsModule() {
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{
        node("a00001", "Module", "broken", "import os",
             {node("a00002", "Class", "Shape", "x = 1",
                   {node("a00003", "Method", "m", "def m(self):\n    pass")})}),
        node("b00001", "Module", "fine", "import re",
             {node("b00002", "Function", "f", "def f():\n    return 1")})};
    const Merge merge(CodeNode::pointers(modules), dir.path(), false);
    QVERIFY(!QFile::exists(dir.filePath("broken.py")));
    // Two blank lines separate the module code from the first item, and the text ends without a
    // line break.
    QCOMPARE(read(dir.filePath("fine.py")), QString("import re\n\n\ndef f():\n    return 1"));
    QCOMPARE(merge.boxes().front().title, QString("No Signature"));
    QCOMPARE(
        merge.boxes().front().text,
        QString("Class <b>Shape</b> in Module <b>broken</b> has no correct signature. Merging Cancel...."));
    QCOMPARE(merge.statistics().value("files_created"), 1);
    // A refused module keeps its place in the results, so they can be read by the position of the
    // module.
    QVERIFY(!merge.results()[0].written);
    QVERIFY(merge.results()[1].written);
}

// Empty code means there is nothing to write. It is not an error: the module still counts, but its
// function is neither written nor counted.
void TestMerge::moduleWithoutCodeWritesNoFile() {
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{
        node("a00001", "Module", "empty", "", {node("a00002", "Function", "f", "def f():\n    return 1")})};
    const Merge merge(CodeNode::pointers(modules), dir.path(), true);
    QVERIFY(!QFile::exists(dir.filePath("empty.py")));
    QCOMPARE(merge.boxes().size(), size_t(1)); // the statistics box only
    QCOMPARE(merge.statistics().value("Module"), 1);
    QCOMPARE(merge.statistics().value("Function"), 0); // children are never reached
}

void TestMerge::unsafeModuleTitlesWriteNothingOutside_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("parent folder") << "../escape";
    QTest::newRow("separator") << "sub/inner";
    QTest::newRow("backslash") << "sub\\inner";
    QTest::newRow("dot dot") << "..";
    // A device name on Windows; it is refused here too, so a project can move between systems.
    QTest::newRow("reserved name") << "CON";
    QTest::newRow("control character") << "a\nb";
    QTest::newRow("empty") << "";
    // Longer than the 255 bytes that common file systems allow for one name.
    QTest::newRow("too long") << QString(300, 'x');
}

void TestMerge::unsafeModuleTitlesWriteNothingOutside() {
    QFETCH(QString, title);
    QTemporaryDir root;
    const QString src = root.filePath("src");
    // The folder sub exists, so a title such as sub/inner would find its place if the separator
    // were let through.
    QDir().mkpath(src + "/sub");
    const std::vector<CodeNode> modules{node("a00001", "Module", title, "import os"),
                                        node("a00002", "Module", "good", "import re")};
    const Merge merge(CodeNode::pointers(modules), src, true);
    // A title such as ../escape would leave its file here, one level above the source folder.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList{});
    QCOMPARE(QDir(src + "/sub").entryList(QDir::Files), QStringList{});
    QCOMPARE(QDir(src).entryList({"*.py"}, QDir::Files), QStringList{"good.py"});
    QCOMPARE(merge.boxes().front().title, QString("Invalid Module Name"));
    QVERIFY(merge.boxes().front().text.startsWith("❌ Module <b>" + title + "</b> was not written: "));
    // A refused title stops its own module only; the good one is still written.
    QCOMPARE(merge.statistics().value("files_created"), 1);
}

// Opening the module file for writing would follow the link and overwrite a file elsewhere, so the
// module is refused and the target keeps its text.
void TestMerge::symlinkedModuleFileIsRefused() {
    QTemporaryDir root;
    const QString src = root.filePath("src");
    QDir().mkpath(src);
    write(root.filePath("victim.txt"), "keep me");
    QVERIFY(QFile::link(root.filePath("victim.txt"), src + "/app.py"));
    const std::vector<CodeNode> modules{node("a00001", "Module", "app", "import os")};
    const Merge merge(CodeNode::pointers(modules), src, true);
    QCOMPARE(read(root.filePath("victim.txt")), QString("keep me"));
    QCOMPARE(merge.boxes().front().text, QString("❌ Module <b>app</b> was not written: the module file is a "
                                                 "symbolic link."));
}

void TestMerge::ownFilesOfTheMergeAreNeverWrittenThroughLinks_data() {
    QTest::addColumn<QString>("linked");
    QTest::newRow("digest file") << ".quorvin-merge.json";
    QTest::newRow("dangling link at the backup name") << "backup";
}

// The merge also writes a record and backups of its own. Neither may go through a link, but the
// outcome differs: a taken backup name leads to another name, a linked record is refused with a
// box.
void TestMerge::ownFilesOfTheMergeAreNeverWrittenThroughLinks() {
    QFETCH(QString, linked);
    QTemporaryDir root;
    const QString src = root.filePath("src");
    QDir().mkpath(src);
    const QString outside = root.filePath("outside.json");
    // Text that no merge wrote, so replacing it calls for a backup.
    write(src + "/app.py", "# written by hand\n");
    if (linked == "backup") {
        // every backup name of this second and the next few is a link to outside
        const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
        // The target does not exist in this row. An ordinary existence check follows the link and
        // would call the name free, and writing there would create the file outside.
        QVERIFY(QFile::link(outside, src + "/app.py." + stamp + ".bak"));
    } else {
        write(outside, "{\"keep\": true}");
        QVERIFY(QFile::link(outside, src + "/" + linked));
    }
    const std::vector<CodeNode> modules{node("a00001", "Module", "app", "import os")};
    const Merge merge(CodeNode::pointers(modules), src, false);
    if (linked == "backup") {
        // Nothing was created through the link, and the backup is a real file under another name.
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(merge.failures(), 0);
        QVERIFY(QFileInfo(merge.results()[0].backup_path).isFile());
        QVERIFY(!QFileInfo(merge.results()[0].backup_path).isSymLink());
    } else {
        // The target keeps its content and the link stays where it is; the merge neither follows
        // nor replaces it.
        QCOMPARE(read(outside), QString("{\"keep\": true}"));
        QCOMPARE(merge.boxes().front().title, QString("Merge Record Refused"));
        QVERIFY(merge.boxes().front().text.contains("is a symbolic link"));
        QVERIFY(QFileInfo(src + "/" + linked).isSymLink());
    }
    // The module itself is written in both cases. With no items below it, its text ends with a
    // line break.
    QCOMPARE(read(src + "/app.py"), QString("import os\n"));
}

// Follows one file through three merges: text of unknown origin, text the last merge wrote, and
// merged text changed by hand. Only the first and the third are kept as backups.
void TestMerge::handEditsAreKeptAsBackups() {
    QTemporaryDir dir;
    // Reads the folder anew on each call, so the number can be compared after every merge.
    const auto backups = [&dir] { return QDir(dir.path()).entryList({"app.py.*.bak"}, QDir::Files); };
    std::vector<CodeNode> modules{node("a00001", "Module", "app", "import os")};

    // A file that no merge wrote is somebody's work.
    write(dir.filePath("app.py"), "# written by hand\n");
    const Merge first(CodeNode::pointers(modules), dir.path(), false);
    QCOMPARE(backups().size(), 1);
    QCOMPARE(read(dir.filePath(backups()[0])), QString("# written by hand\n"));
    QCOMPARE(first.results()[0].backup_path, dir.filePath(backups()[0]));
    QVERIFY(first.statistics_text().contains("<b>💾 Edited Files Kept as Backups:</b><br>"));
    QVERIFY(first.statistics_text().contains("• app.py → " + backups()[0] + "<br>"));

    // Replacing our own output needs no backup, changed design or not.
    modules[0].record["code"] = "import sys";
    // The design changed but the file still holds what the last merge wrote, so nobody's work is
    // lost by replacing it.
    const Merge second(CodeNode::pointers(modules), dir.path(), false);
    QCOMPARE(backups().size(), 1);
    QVERIFY(!second.statistics_text().contains("Backups"));
    QCOMPARE(read(dir.filePath("app.py")), QString("import sys\n"));

    // A hand edit of merged output is kept before the next merge replaces it.
    write(dir.filePath("app.py"), "import sys\nprint('tuned')\n");
    const Merge third(CodeNode::pointers(modules), dir.path(), false);
    // Both backups can fall into the same second and still need two names, or the second would
    // overwrite the first.
    QCOMPARE(backups().size(), 2);
    QCOMPARE(read(third.results()[0].backup_path), QString("import sys\nprint('tuned')\n"));
    QCOMPARE(read(dir.filePath("app.py")), QString("import sys\n"));
}

// Merging again must not touch a file whose content would stay the same, so its time stamp and
// identity remain for tools that watch it.
void TestMerge::fileHoldingTheMergedBytesIsLeftAsItIs() {
    QTemporaryDir dir;
    std::vector<CodeNode> modules{node("a00001", "Module", "app", "import os"),
                                  node("b00001", "Module", "lib", "import re")};
    // The inode tells whether a file was replaced: writing a new file and moving it into place
    // changes the number, leaving the file alone keeps it. A file that cannot be examined gives 0.
    const auto inode = [&dir](const char* name) {
        struct stat st {};
        return ::stat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    { const Merge first(CodeNode::pointers(modules), dir.path(), false); }
    const ino_t app = inode("app.py"), lib = inode("lib.py");

    modules[1].record["code"] = "import sys";
    const Merge second(CodeNode::pointers(modules), dir.path(), false);
    QCOMPARE(inode("app.py"), app);
    // The changed module has a new inode, so the number does notice a replacement and the check on
    // app.py means something.
    QVERIFY(inode("lib.py") != lib);
    // reported as written, and recorded as before
    QVERIFY(second.results()[0].written);
    QVERIFY(second.statistics_text().contains("• Files Created: 2<br>"));
    // The record is read from disk and has to list the untouched file too; otherwise the next
    // merge would take it for somebody's own work. Digests are kept by file name, texts by file
    // name and item id.
    const MergeRecord now = MergeRecord::read(MergeRecord::path_in(dir.path()));
    QCOMPARE(now.digests.at("app.py"), MergeRecord::digest_of("import os\n"));
    QCOMPARE(now.texts.at("app.py").at("a00001").code, QString("import os"));
}

void TestMerge::statisticsCountEachItemOnceInKindOrder() {
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{
        node("a00001", "Module", "app", "import os\nimport re",
             {node("a00002", "Class", "Shape", "class Shape:\n    pass",
                   {node("a00003", "Method", "area", "def area(self):\n    '''x'''\n    return 1"),
                    node("a00004", "Enum", "Inner", "class Inner:\n    A = 1")}),
              node("a00005", "Async Function", "go", "async def go():\n    pass"),
              node("a00006", "Entry Point", "main", "main()")})};
    const Merge merge(CodeNode::pointers(modules), dir.path(), true);
    // A line break and eight blanks stand before almost every entry; the kinds in the breakdown
    // follow each other without it.
    const QString lead = "\n        ";
    // The source lines add up to 11: 2 for the module, 2 for Shape, 3 for area, 2 for Inner and 2
    // for go. The entry point is neither among these lines nor in the breakdown, which lists the
    // kinds alphabetically.
    const QString expected =
        lead + "<b>✅ Merge Completed Successfully</b><br><br>" + lead + "<b>Mode:</b> with Docstrings<br>" +
        lead + "<hr>" + lead + "<b>📊 General Statistics:</b><br>" + lead + "• Modules Processed: 1<br>" +
        lead + "• Files Created: 1<br>" + lead +
        "• Total Lines Written: " + QString::number(read(dir.filePath("app.py")).count('\n') + 1) + "<br>" +
        lead + "• Total Lines in Source Code: 11<br>" + lead + "<hr>" + lead +
        "<b>📋 Detailed Item Breakdown:</b><br>" + lead +
        "• Async Function: 1<br>• Class: 1<br>• Enum: 1<br>• Method: 1<br>• Module: 1<br>" + lead + "<hr>" + lead +
        "<b>📁 Output Path:</b><br>" + lead + "<code>" + dir.path() + "</code>" + lead;
    QCOMPARE(merge.statistics_text(), expected);
    QCOMPARE(merge.boxes().back().type, QString("info"));
    QCOMPARE(merge.boxes().back().text, expected);
}

void TestMerge::boxesAreShownThroughTheDialogInterface() {
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{node("a00001", "Module", "app", "import os"),
                                        node("a00002", "Module", "app", "import re")};
    const Merge merge(CodeNode::pointers(modules), dir.path(), true);
    // Showing the boxes is a separate step, so the dialogs see them only now, in the order the
    // merge made them. An error becomes a critical box, a plain report an information box.
    Merge::show_boxes(merge.boxes());
    QCOMPARE(dialogs.boxes.size(), 2);
    QCOMPARE(dialogs.boxes[0].kind, QString("critical"));
    QCOMPARE(dialogs.boxes[0].title, QString("Duplicate Module"));
    QCOMPARE(dialogs.boxes[1].kind, QString("information"));
    QCOMPARE(dialogs.boxes[1].text, merge.statistics_text());
    // The planned button answers the next question; only a question can come back false, while the
    // warning below comes back true once it was shown.
    dialogs.plan_button(QMessageBox::No);
    QVERIFY(!Merge::show_message_dialog("Replace?", "Replace the file?", "question"));
    QVERIFY(Merge::show_message_dialog("Careful", "Text", "warning", "More"));
    QCOMPARE(dialogs.last().kind, QString("warning"));
    // The extra text follows the main text after a blank line.
    QCOMPARE(dialogs.last().text, QString("Text\n\nMore"));
}

// Builds the tree from a flat list by parent_id. The method two stands before one in the list, so
// sorting by title would show.
void TestMerge::snapshotFromFlatRecordsKeepsListOrder() {
    ordered_json items = ordered_json::array();
    items.push_back(record("m00001", "Module", "app", "import os"));
    items.push_back(record("c00001", "Class", "A", "class A: pass"));
    items.push_back(record("f00001", "Method", "two", "def two(self): pass"));
    items.push_back(record("f00002", "Method", "one", "def one(self): pass"));
    items.push_back(record("x00001", "Class", "Orphan", "class Orphan: pass"));
    items.push_back(record("y00001", "Class", "Loop1", ""));
    items.push_back(record("y00002", "Class", "Loop2", ""));
    items.push_back("not a record");
    items[0]["parent_id"] = nullptr;
    items[1]["parent_id"] = "m00001";
    items[2]["parent_id"] = "c00001";
    items[3]["parent_id"] = "c00001";
    items[4]["parent_id"] = "gone00";
    items[5]["parent_id"] = "y00002";
    items[6]["parent_id"] = "y00001";
    const std::vector<CodeNode> forest = CodeNode::forest_from_records(items);
    // Only the module is a root. The class whose parent is not in the list, the two classes naming
    // each other as parent and the plain string are all dropped, not raised to roots.
    QCOMPARE(forest.size(), size_t(1));
    QCOMPARE(forest[0].children.size(), size_t(1));
    const CodeNode& cls = forest[0].children[0];
    QCOMPARE(cls.title(), QString("A"));
    QCOMPARE(cls.children.size(), size_t(2));
    QCOMPARE(cls.children[0].title(), QString("two"));
    QCOMPARE(cls.children[1].title(), QString("one"));

    ordered_json tree = items[0];
    tree["children"] = {items[1]};
    tree["children"][0]["children"] = {items[2], 5};
    const CodeNode from_tree = CodeNode::from_tree_record(tree);
    // The children move out of the record into nodes, so each of them is held in one place only.
    QVERIFY(!from_tree.record.contains("children"));
    QCOMPARE(from_tree.children[0].children[0].title(), QString("two"));
    // Unlike the flat list, the nested form keeps a place for an entry that is not a record.
    QCOMPARE(from_tree.children[0].children[1].item_type(), QString()); // not a record: an empty node
}

void TestMerge::sourceFolderFollowsTheProjectLayout() {
    QTemporaryDir dir;
    // The folder src is the answer even though it does not exist yet; nothing is created by
    // asking.
    QCOMPARE(ProjectPaths::source_folder_for(dir.filePath("shop.oop")), dir.filePath("src"));
    // Once src holds a folder named after the project file, that one is used, and only for that
    // project: other.oop still gets src.
    QDir().mkpath(dir.filePath("src/shop"));
    QCOMPARE(ProjectPaths::source_folder_for(dir.filePath("shop.oop")), dir.filePath("src/shop"));
    QCOMPARE(ProjectPaths::source_folder_for(dir.filePath("other.oop")), dir.filePath("src"));
    QCOMPARE(ProjectPaths::source_folder_for(QString()), QString());
}

void TestMerge::lineNumbersPointAtSignatures() {
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design("merge_layout");
    const Merge merge(CodeNode::pointers(design), dir.path(), true);
    const QHash<QString, int> lines =
        LineMapper::update_line_numbers_after_merge(CodeNode::pointers(design), dir.path());
    QCOMPARE(lines.value("a00001"), 1);
    QCOMPARE(lines.value("a00002"), 11);
    QCOMPARE(lines.value("a00003"), 20);
    QCOMPARE(lines.value("a00004"), 29);
    QCOMPARE(lines.size(), 4);
}

void TestMerge::lineNumbersOfSameNamesAndMissingNames() {
    // Equal names in several places: run in two classes, two property functions called size, and
    // tool twice at module level. The file is written by hand, so the numbers can be counted in
    // the text.
    const CodeNode module =
        node("m00001", "Module", "app", "",
             {node("c00001", "Class", "A", "class A:\n    pass",
                   {node("f00001", "Method", "run", "def run(self): pass")}),
              node("c00002", "Class", "B", "class B:\n    pass",
                   {node("f00002", "Method", "run", "def run(self): pass"),
                    node("p00001", "Property", "size", "@property\ndef size(self): return 1"),
                    node("p00002", "Property", "size", "@size.setter\ndef size(self, v): pass")}),
              node("f00003", "Function", "tool", "def tool(): pass"),
              node("f00004", "Function", "tool", "def tool(): pass"),
              node("f00005", "Function", "odd", "x = 1"), node("e00001", "Entry Point", "main", "main()")});
    const QString file =
        "def tool():\n    pass\ndef tool():\n    pass\nclass A:\n    def run(self):\n        pass\n"
        "class B:\n\n    # comment\n    def run(self):\n        pass\n    @property\n    def size(self): return 1\n"
        "    @size.setter\n    def size(self, v): pass\nmain()\n";
    const QHash<QString, int> lines = LineMapper::map_module(module, file);
    QCOMPARE(lines.value("m00001"), 1);
    QCOMPARE(lines.value("c00001"), 5);
    QCOMPARE(lines.value("f00001"), 6);
    QCOMPARE(lines.value("c00002"), 8);
    // The search stays inside the item's own class, so run of class B gives 11 and not the 6 of
    // class A.
    QCOMPARE(lines.value("f00002"), 11);
    // items of one name in one place each get their own line, in their order
    QCOMPARE(lines.value("p00001"), 14);
    // The line of the def counts, not that of the decorator above it, which stands on 15.
    QCOMPARE(lines.value("p00002"), 16);
    QCOMPARE(lines.value("f00003"), 1);
    QCOMPARE(lines.value("f00004"), 3);
    // The default is -1, so the 0 shows that the item is in the result without a line, and is not
    // simply missing.
    QCOMPARE(lines.value("f00005", -1), 0); // no name
    QCOMPARE(lines.value("e00001"), 17);    // the file's line count
}

// The class Gate stands between the line of Pen and the members of Pen that follow, so the end of
// a nested class must give the search back to the class around it.
void TestMerge::membersAfterANestedClassKeepTheirClassLines() {
    QTemporaryDir dir;
    const std::vector<CodeNode> design = load_design("merge_order");
    const Merge merge(CodeNode::pointers(design), dir.path(), false);
    const QHash<QString, int> lines =
        LineMapper::update_line_numbers_after_merge(CodeNode::pointers(design), dir.path());
    const QStringList file = read(dir.filePath("zoo.py")).split('\n');
    const auto line_of = [&file](const QString& text) { return int(file.indexOf(text)) + 1; };
    QCOMPARE(lines.value("b00010"), line_of("class Pen(Base):"));
    QCOMPARE(lines.value("b00012"), line_of("    class Gate:"));
    QCOMPARE(lines.value("b00013"), line_of("        def swing(self):"));
    QCOMPARE(lines.value("b00011"), line_of("    def feed(self, food):"));
    QCOMPARE(lines.value("b00014"), line_of("    def count(self) -> int:"));
    QCOMPARE(lines.value("b00030"), line_of("async def fetch(url):"));
    QCOMPARE(lines.value("b00031"), line_of("def helper(a,"));
    // A lookup gives 0 for an item that is missing from the result as well as for one without a
    // line.
    QCOMPARE(lines.value("b00015"), 0); // suppressed: not in the file
}

void TestMerge::missingModuleFileKeepsOldNumbers() {
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{node("a00001", "Module", "absent", "import os")};
    // An empty result, not one filled with zeros, so a caller has nothing to overwrite its numbers
    // with. An unknown folder is treated the same way.
    QVERIFY(LineMapper::update_line_numbers_after_merge(CodeNode::pointers(modules), dir.path()).isEmpty());
    QVERIFY(LineMapper::update_line_numbers_after_merge(CodeNode::pointers(modules), QString()).isEmpty());
}

void TestMerge::signatureDetection_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("is_signature");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("class with bases") << "  class Shape(Base):  " << true << "class"
                                      << "Shape";
    QTest::newRow("class without bases") << "class Shape:" << true << "class"
                                         << "Shape";
    QTest::newRow("async function") << "async def fetch(url):" << true << "async_function"
                                    << "fetch";
    QTest::newRow("magic method") << "    def __init__(self):" << true << "magic_method"
                                  << "__init__";
    QTest::newRow("method") << "def run(self):" << true << "method"
                            << "run";
    // The name is taken right after one blank, so a second blank leaves it empty, yet the line
    // still counts as a signature.
    QTest::newRow("two blanks give an empty name") << "def  run():" << true << "method"
                                                   << "";
    QTest::newRow("comment") << "# def run():" << false << ""
                             << "";
    // Contains the letters def inside a word, which must not be enough.
    QTest::newRow("statement") << "return defaults" << false << ""
                               << "";
    QTest::newRow("empty") << "   " << false << ""
                           << "";
}

void TestMerge::signatureDetection() {
    QFETCH(QString, line);
    QFETCH(bool, is_signature);
    QFETCH(QString, type);
    QFETCH(QString, name);
    const SignatureRecord r = LineMapper::detect_signature(line);
    QCOMPARE(r.is_signature, is_signature);
    // Type and name are optional; for this comparison an unset value and an empty one are the
    // same.
    QCOMPARE(r.type.value_or(QString()), type);
    QCOMPARE(r.name.value_or(QString()), name);
    // The signature is the line without its outer blanks: "  class Shape(Base):  " gives "class
    // Shape(Base):".
    QCOMPARE(r.signature.value_or(QString()), is_signature ? line.trimmed() : QString());
}

void TestMerge::reportListsSignaturesAndTheEntryPoint() {
    QTemporaryDir dir;
    write(dir.filePath("app.py"),
          "import os\n\nclass Shape:\n    def __init__(self):\n        pass\n\n"
          "    def area(self):\n        return 1\n\nasync def go():\n    pass\n# def no():\n"
          "if __name__ == \"__main__\":\n    go()\n");
    const SignatureReport report = SignatureReport::for_module("app", dir.path());
    QVERIFY(report.status.isEmpty());
    QCOMPARE(report.dialog_title, QString("Signatures - app"));
    const QString eq(80, '='), dash(80, '-');
    // Columns of 40, 20 and 10 characters with one blank between them. The last one is padded too,
    // so the rows end in blanks.
    const auto row = [](const QString& a, const QString& b, const QString& c) {
        return a.leftJustified(40) + " " + b.leftJustified(20) + " " + c.leftJustified(10);
    };
    const QStringList expected{eq,
                               "🔍 SIGNATURE LINE NUMBERS",
                               eq,
                               "",
                               "📦 MODULE: app",
                               "   File: " + dir.filePath("app.py"),
                               dash,
                               "Name                                     Type                 Line      ",
                               dash,
                               row("Shape", "Class", "3"),
                               row("__init__", "Magic Method", "4"),
                               row("area", "Method", "7"),
                               row("go", "Function", "10"),
                               dash,
                               row("__main__ (Entry Point)", "Entry Point", "14"),
                               dash,
                               "Total signatures found: 5",
                               eq};
    QCOMPARE(report.text.split('\n'), expected);
    QCOMPARE(report.rows.size(), size_t(5));
}

// The check for the entry point is compared with double quotes, so the same line in single quotes
// is passed over and only the function is listed.
void TestMerge::reportNeedsDoubleQuotedMainCheck() {
    const SignatureReport report = SignatureReport::from_text(
        "app", "/x/app.py", "def go():\n    pass\nif __name__ == '__main__':\n    go()");
    QCOMPARE(report.rows.size(), size_t(1));
    QVERIFY(!report.text.contains("Entry Point"));
    // The closing rule is the very end of the text, without a line break after it.
    QVERIFY(report.text.endsWith("Total signatures found: 1\n" + QString(80, '=')));
}

// An unknown folder and a missing file give different status texts, and a report with a status
// carries no table.
void TestMerge::reportStatusWhenFileIsMissing() {
    QTemporaryDir dir;
    QCOMPARE(SignatureReport::for_module("app", QString()).status, QString("Source path not found!"));
    const SignatureReport missing = SignatureReport::for_module("app", dir.path());
    QCOMPARE(missing.status, "File not found: " + dir.filePath("app.py"));
    QVERIFY(missing.text.isEmpty());
}

void TestMerge::inheritanceMarksParentsWithKeywordArguments() {
    // The list in brackets is cut at commas without reading it as Python, so "metaclass=ABCMeta"
    // counts as a parent name of its own. It marks the class titled exactly so, not the one titled
    // ABCMeta. The base None gives no relation.
    std::vector<CodeNode> design{
        node("m00001", "Module", "shapes", "import abc",
             {node("c00001", "Class", "Shape", "class Shape(Base, metaclass=ABCMeta):\n    pass"),
              node("c00002", "Class", "Base", "class Base:\n    pass"),
              node("c00003", "Class", "ABCMeta", "class ABCMeta:\n    pass"),
              node("c00004", "Abstract", "metaclass=ABCMeta", "class Other(None):\n    pass")})};
    // Set on the class titled ABCMeta; since no parent name matches its title, it must not appear
    // among the changes.
    design[0].children[2].record["item_modifire"] = "private";
    const InheritanceTable t =
        InheritanceTable::find_parent_classes_and_set_modifier(CodeNode::pointers(design));
    QCOMPARE(t.parent_names, (QSet<QString>{"Base", "metaclass=ABCMeta"}));
    QCOMPARE(t.inheritance_relations.size(), size_t(2));
    const InheritanceChild& child = t.inheritance_relations.at("Base").front();
    QCOMPARE(child.title, QString("Shape"));
    QCOMPARE(child.type, QString("Class"));
    QCOMPARE(child.module, QString("shapes"));
    QCOMPARE(child.item_id, QString("c00001"));
    // "Base" becomes a parent; the private class keeps its modifier.
    QCOMPARE(t.modifier_changes, (QHash<QString, QString>{{"c00002", "parent"}, {"c00004", "parent"}}));
}

// Pet has no base list, so the first brackets in its code are those of __init__, and owner is
// taken for a parent name after self is passed over.
void TestMerge::inheritanceUsesParserFallbackAndClearsStaleParents() {
    std::vector<CodeNode> design{
        node("m00001", "Module", "game", "",
             {node("c00001", "Class", "Pet", "class Pet:\n    def __init__(self, owner):\n        pass"),
              node("c00002", "Class", "owner", "class owner:\n    pass"),
              node("c00003", "Class", "Old", "class Old:\n    pass")})};
    // Marked as a parent from earlier, but no class names it now, so its change is an empty
    // modifier.
    design[0].children[2].record["item_modifire"] = "parent";
    const InheritanceTable t =
        InheritanceTable::find_parent_classes_and_set_modifier(CodeNode::pointers(design));
    QCOMPARE(t.parent_names, QSet<QString>{"owner"});
    QCOMPARE(t.modifier_changes, (QHash<QString, QString>{{"c00002", "parent"}, {"c00003", ""}}));
    // Empty pieces, self, cls, starred arguments and object are passed over; a dotted name stays
    // whole.
    QCOMPARE(InheritanceTable::parent_names_in(" self, cls,*args , **kwargs, a.b ,, object"),
             QStringList{"a.b"});
}

// Unlike the export tests, this program needs a full application object, because the dialog test
// works with message boxes.
QTEST_MAIN(TestMerge)
#include "tst_merge.moc"
